import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The shared command button in four looks: primary, secondary, outline, ghost.
// Disabled when `enabled` is false; `loading` shows a spinner, keeps the width
// and blocks presses without the muted look. Emits `triggered` on a press.
AbstractButton {
    id: control

    property string label: ""
    property string iconText: ""
    property string trailingIconText: ""
    property color backgroundColor: Theme.brand
    property color foregroundColor: Theme.onBrand
    property string variant: "primary"
    property bool loading: false
    property bool expand: false
    property real nominalHeight: 50
    property real contentPadding: 16
    property real radius: 9

    signal triggered()

    readonly property bool interactive: enabled && !loading
    readonly property bool disabledLook: !enabled && !loading
    readonly property bool reduceMotion: Helpers.reduceMotion
    readonly property int animationMs: reduceMotion ? 0 : 150
    readonly property var look: Helpers.buttonLook(variant, backgroundColor, foregroundColor,
                                                   hovered && interactive, pressed && interactive, disabledLook)

    implicitHeight: Math.max(nominalHeight - 2, 36)
    implicitWidth: content.implicitWidth + 2 * contentPadding
    Layout.fillWidth: expand
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    Accessible.role: Accessible.Button
    Accessible.name: loading ? label + ", loading" : label
    Accessible.onPressAction: if (interactive) triggered()

    onClicked: if (interactive) triggered()
    Keys.onReturnPressed: if (interactive) triggered()
    Keys.onEnterPressed: if (interactive) triggered()

    transform: [
        Translate { y: control.interactive && control.hovered && !control.pressed && !control.reduceMotion ? -1 : 0
                    Behavior on y { NumberAnimation { duration: control.animationMs } } },
        Scale { origin.x: control.width / 2; origin.y: control.height / 2
                xScale: control.interactive && control.pressed ? 0.96 : 1.0; yScale: xScale
                Behavior on xScale { NumberAnimation { duration: control.animationMs } } }
    ]

    background: Item {
        // Shadow (filled looks only) and the keyboard focus ring.
        Rectangle {
            visible: control.look.hasShadow
            anchors.fill: parent
            anchors.topMargin: control.look.shadowOffset
            anchors.bottomMargin: -control.look.shadowOffset
            radius: control.radius
            color: Qt.rgba(Theme.shadow.r, Theme.shadow.g, Theme.shadow.b, control.look.shadowAlpha)
        }
        Rectangle {
            visible: control.visualFocus
            anchors.fill: parent
            anchors.margins: -3
            radius: control.radius + 3
            color: "transparent"
            border.width: 3
            border.color: Qt.rgba(control.backgroundColor.r, control.backgroundColor.g, control.backgroundColor.b, 0.65)
        }
        Rectangle {
            anchors.fill: parent
            radius: control.radius
            border.width: 1
            border.color: control.look.border
            gradient: Gradient {
                GradientStop { position: 0.0; color: control.look.fillTop }
                GradientStop { position: 0.65; color: control.look.fillMiddle }
                GradientStop { position: 1.0; color: control.look.fillBottom }
            }
        }
    }

    contentItem: Item {
        id: content
        // The width the texts need, from their own widths: the label's laid-out width follows
        // the width the button is given, so the width it asks for must not depend on it (a
        // layout giving the button its asked width would otherwise widen it a step per pass).
        implicitWidth: (control.iconText !== "" ? leading.implicitWidth + row.spacing : 0) + caption.implicitWidth
                       + (control.trailingIconText !== "" ? trailing.implicitWidth + row.spacing : 0)
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 9
            opacity: control.loading ? 0 : 1
            width: Math.min(implicitWidth, parent.width)
            Label {
                id: leading
                visible: control.iconText !== ""
                text: control.iconText
                font.pixelSize: Theme.fontTitle
                color: control.look.content
                anchors.verticalCenter: parent.verticalCenter
            }
            Label {
                id: caption
                text: control.label
                elide: Text.ElideRight
                font.pixelSize: Theme.fontLead
                font.weight: Font.DemiBold
                color: control.look.content
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, row.parent.width - (control.iconText !== "" ? 27 : 0)
                                - (control.trailingIconText !== "" ? 27 : 0))
            }
            Label {
                id: trailing
                visible: control.trailingIconText !== ""
                text: control.trailingIconText
                font.pixelSize: Theme.fontTitle
                color: control.look.content
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        BusyIndicator {
            visible: control.loading
            running: control.loading
            anchors.centerIn: parent
            width: 18
            height: 18
        }
    }
}
