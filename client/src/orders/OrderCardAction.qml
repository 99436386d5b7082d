import QtQuick
import QtQuick.Controls
import Ravelto.Core

// The action button of the order cards, the boards and the fulfilment sheet:
// filled or outlined, red when destructive, in three sizes (compact, dense,
// regular). Without a handler connected the caller sets `enabled: false`.
AbstractButton {
    id: control
    property string label: ""
    property string glyph: ""
    property bool outlined: false
    property bool destructive: false
    property bool compact: false
    property bool dense: false
    property color tint: Theme.brand
    property string tooltip: ""
    signal triggered()

    readonly property color tone: destructive ? Theme.danger : tint
    readonly property int size: compact ? 0 : dense ? 1 : 2
    readonly property real minimumHeight: [36, 44, 48][size]
    readonly property real textSize: [13, 14, 15][size]

    implicitHeight: Math.max(minimumHeight, row.implicitHeight + 2 * [8, 10, 12][size])
    implicitWidth: row.implicitWidth + 2 * [12, 14, 16][size]
    hoverEnabled: true
    opacity: enabled ? 1 : 0.45
    Accessible.role: Accessible.Button
    Accessible.name: label
    ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs; ToolTip.visible: tooltip !== "" && hovered
    ToolTip.text: tooltip
    onClicked: if (enabled) triggered()

    background: Rectangle {
        radius: Theme.radius
        color: control.outlined ? (control.hovered ? Theme.inputFill : Theme.surface) : control.tone
        border.width: control.outlined ? 1 : 0
        border.color: control.tone
    }
    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            spacing: Theme.spacingSm
            width: Math.min(implicitWidth, parent.width)
            Label {
                visible: control.glyph !== ""
                text: control.glyph
                font.pixelSize: control.size === 2 ? 20 : 18
                color: control.outlined ? control.tone : Theme.onBrand
                anchors.verticalCenter: parent.verticalCenter
            }
            Label {
                text: control.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: control.textSize
                font.weight: control.compact ? Font.Normal : Font.Bold
                color: control.outlined ? (control.compact ? Theme.textPrimary : control.tone) : Theme.onBrand
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, row.parent.width - (control.glyph !== "" ? 28 : 0))
            }
        }
    }
}
