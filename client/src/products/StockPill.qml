import QtQuick
import QtQuick.Controls
import Ravelto.Core

// A product's stock at a glance: not tracked, out, a few left, or in stock.
Rectangle {
    id: pill
    property string label: ""
    property string kind: "ok"
    readonly property color ink: kind === "out" ? Theme.danger : kind === "low" ? Theme.warningText
                               : kind === "untracked" ? Theme.textSecondary : Theme.successStrong
    implicitWidth: pillLabel.implicitWidth + 20
    implicitHeight: 26
    width: implicitWidth
    height: implicitHeight
    radius: 13
    color: kind === "out" ? Theme.dangerFill : kind === "low" ? Theme.warningFill
         : kind === "untracked" ? Theme.neutralFill : Theme.successFill
    Label {
        id: pillLabel
        anchors.centerIn: parent
        text: (pill.kind === "untracked" ? "\u221E " : pill.kind === "out" ? "\u2715 " : pill.kind === "low" ? "\u26A0 " : "\u25A3 ") + pill.label
        font.pixelSize: Theme.fontCaption
        font.weight: Font.DemiBold
        color: pill.ink
    }
}
