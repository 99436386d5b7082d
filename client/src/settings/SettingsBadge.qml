import QtQuick
import QtQuick.Controls
import Ravelto.Core

// A status pill: warning (amber) before muted (grey) before success (green).
// The icon stays green in the warning tone and is grey only when muted.
Rectangle {
    id: badge
    property string label: ""
    property string iconText: ""
    property bool warning: false
    property bool muted: false
    property bool large: false
    readonly property string tone: warning ? "warning" : (muted ? "muted" : "success")
    implicitWidth: row.implicitWidth + (large ? 20 : 14)
    implicitHeight: row.implicitHeight + (large ? 10 : 6)
    radius: height / 2
    color: warning ? Theme.warningFill : (muted ? Theme.surfaceMuted : Theme.successFill)
    Row {
        id: row
        anchors.centerIn: parent
        spacing: badge.iconText.length > 0 ? 4 : 0
        Label {

            visible: badge.iconText.length > 0
            text: badge.iconText
            font.pixelSize: badge.large ? Theme.fontBody : Theme.fontSmall
            color: badge.muted ? Theme.textSecondary : Theme.success
        }
        Label {

            text: badge.label
            textFormat: Text.PlainText
            font.pixelSize: badge.large ? Theme.fontBody : Theme.fontSmall
            font.weight: Font.DemiBold
            color: badge.warning ? Theme.warningText : (badge.muted ? Theme.textSecondary : Theme.success)
        }
    }
}
