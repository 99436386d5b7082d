import QtQuick
import QtQuick.Controls
import Ravelto.Core

// Draws the app-wide notice of the UI service near the bottom of the window,
// in its kind's colour and glyph. It lives in the window's overlay above every
// dialog, sidebar and popup (they live there too), so a dialog's own notice
// is seen over the dialog. It is a plain item, never a popup: it takes no
// focus and no press, so typing goes on in the field below and a press on a
// button under it reaches the button. The newest notice replaces the one on
// screen.
Item {
    id: host
    readonly property bool reduceMotion: Helpers.reduceMotion
    // Above the popups of the overlay, whose z stays at 0 unless a popup sets its own.
    readonly property real aboveEveryPopup: 1000000

    parent: Overlay.overlay
    anchors.fill: parent
    z: aboveEveryPopup
    // No input at all: the overlay offers an event to the topmost item first and
    // an open modal dialog then refuses it for an item outside itself, so an
    // item here that merely let events pass would still cost the dialogs below
    // every wheel turn.
    enabled: false

    function kindColour(kind) {
        switch (kind) {
        case Ui.Success: return Theme.successStrong
        case Ui.Warning: return Theme.warningStrong
        case Ui.Error: return Theme.error
        default: return Theme.infoStrong
        }
    }
    function kindGlyph(kind) {
        switch (kind) {
        case Ui.Success: return "\u2714"
        case Ui.Warning: return "\u26A0"
        case Ui.Error: return "\u2716"
        default: return "\u2139"
        }
    }

    Rectangle {
        id: card
        objectName: "toast"
        property real shift: 0
        visible: opacity > 0
        opacity: 0
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 28 - shift
        width: Math.min(520, row.implicitWidth + 32, host.width - 32)
        height: row.implicitHeight + 24
        radius: Theme.radius
        color: host.kindColour(Ui.toastKind)
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 10
            Label {
                id: glyph
                objectName: "toastIcon"
                text: host.kindGlyph(Ui.toastKind)
                color: Theme.onBrand
                font.pixelSize: Theme.fontSubtitle
                anchors.verticalCenter: parent.verticalCenter
            }
            Label {
                objectName: "toastText"
                text: Ui.toastMessage
                textFormat: Text.PlainText
                color: Theme.onBrand
                font.pixelSize: Theme.fontBody
                wrapMode: Text.Wrap
                width: Math.min(implicitWidth, 520 - 32 - glyph.implicitWidth - row.spacing, host.width - 64 - glyph.implicitWidth - row.spacing)
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    ParallelAnimation {
        id: enter
        NumberAnimation { target: card; property: "opacity"; from: 0; to: 1; duration: host.reduceMotion ? 0 : 320; easing.type: Easing.OutCubic }
        NumberAnimation { target: card; property: "shift"; from: card.height * 1.2; to: 0; duration: host.reduceMotion ? 0 : 320; easing.type: Easing.OutCubic }
    }
    NumberAnimation {
        id: leave
        target: card; property: "opacity"; to: 0; duration: host.reduceMotion ? 0 : 240; easing.type: Easing.InCubic
    }

    Connections {
        target: Ui
        function onToastChanged() {
            if (Ui.toastVisible) {
                leave.stop()
                enter.restart()
            } else {
                enter.stop()
                leave.restart()
            }
        }
    }
}
