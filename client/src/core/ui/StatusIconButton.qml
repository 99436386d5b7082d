import QtQuick
import QtQuick.Controls
import Ravelto.Core

// A small round icon button whose glyph can pulse or spin (sync and backup status).
ToolButton {
    id: control
    property string glyph: ""
    property color iconColor: Theme.brand
    property color backgroundColor: Theme.brandTint
    property string tooltip: ""
    property bool pulse: false
    property bool spin: false
    readonly property bool reduceMotion: Helpers.reduceMotion

    implicitWidth: 44
    implicitHeight: 44
    padding: 0
    ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs; ToolTip.visible: hovered && tooltip !== ""
    ToolTip.text: tooltip
    Accessible.name: tooltip

    background: Rectangle {
        anchors.centerIn: parent
        width: 40
        height: 40
        radius: Theme.radiusXl
        color: control.backgroundColor
    }
    contentItem: Label {
        id: glyphLabel
        text: control.glyph
        font.pixelSize: Theme.fontTitleLarge
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: control.iconColor
        Behavior on color { ColorAnimation { duration: control.reduceMotion ? 0 : 220 } }
        rotation: 0
        opacity: 1
        RotationAnimation on rotation {
            running: control.spin && !control.reduceMotion
            from: 0; to: 360; duration: 1400; loops: Animation.Infinite
            onRunningChanged: if (!running) glyphLabel.rotation = 0
        }
        SequentialAnimation on opacity {
            running: control.pulse && !control.reduceMotion
            loops: Animation.Infinite
            NumberAnimation { from: 1.0; to: 0.65; duration: 900; easing.type: Easing.InOutQuad }
            NumberAnimation { from: 0.65; to: 1.0; duration: 900; easing.type: Easing.InOutQuad }
            onRunningChanged: if (!running) glyphLabel.opacity = 1
        }
    }
}
