import QtQuick
import QtQuick.Controls
import Ravelto.Core

// Draws the app-wide toast of the UI service near the bottom of the window.
// Clicks pass through; the newest toast replaces the one on screen.
Item {
    id: host
    readonly property bool reduceMotion: Helpers.reduceMotion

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
        color: Ui.toastIsError ? Theme.error : Theme.toastDark
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 10
            Label {
                objectName: "toastIcon"
                text: Ui.toastIcon !== "" ? Ui.toastIcon : (Ui.toastIsError ? "\u26A0" : "\u2714")
                color: Theme.onBrand
                font.pixelSize: Theme.fontSubtitle
            }
            Label {
                objectName: "toastText"
                text: Ui.toastMessage
                color: Theme.onBrand
                font.pixelSize: Theme.fontBody
                wrapMode: Text.Wrap
                width: Math.min(implicitWidth, 520 - 70)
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
