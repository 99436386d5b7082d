import QtQuick
import QtQuick.Controls
import Ravelto.Core

// An amount in minor units with the shop's currency code in front.
Row {
    id: root
    property var amount
    property color color: Theme.textPrimary
    property real size: Theme.fontSubtitle
    property real symbolSize: 14
    property int fontWeight: Font.DemiBold
    spacing: 3
    Label {
        text: Helpers.currencyCode()
        font.pixelSize: root.symbolSize
        color: root.color
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: 1
    }
    Label {
        text: Helpers.displayPrice(root.amount)
        font.pixelSize: root.size
        font.weight: root.fontWeight
        color: root.color
        anchors.verticalCenter: parent.verticalCenter
    }
}
