import QtQuick
import QtQuick.Controls
import Ravelto.Core

// An amount in minor units with the shop's currency code in front. Its size
// comes straight from its two texts (not from a Row's positioning pass), so a
// layout that holds it knows its width on the first frame: a Row only reports
// its width after its own polish, and a row of label and amount was laid out
// over each other until the next pass (the refund preview's first paint).
Item {
    id: root
    property var amount
    property color color: Theme.textPrimary
    property real size: Theme.fontSubtitle
    property real symbolSize: 14
    property int fontWeight: Font.DemiBold
    property real spacing: 3
    implicitWidth: symbol.implicitWidth + spacing + value.implicitWidth
    implicitHeight: Math.max(symbol.implicitHeight, value.implicitHeight)
    Label {
        id: symbol
        text: Helpers.currencyCode()
        font.pixelSize: root.symbolSize
        color: root.color
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: 1
    }
    Label {
        id: value
        objectName: root.objectName !== "" ? root.objectName + "-value" : ""
        text: Helpers.moneyFigure(root.amount)
        font.pixelSize: root.size
        font.weight: root.fontWeight
        color: root.color
        anchors.left: symbol.right
        anchors.leftMargin: root.spacing
        anchors.verticalCenter: parent.verticalCenter
    }
}
