import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto
import Ravelto.Core

Rectangle {
    id: view
    objectName: "bootstrapError"
    property string message: ""
    signal retry()
    color: Theme.background
    Pane {
        anchors.centerIn: parent
        width: Math.min(420, parent.width - 32)
        padding: 28
        background: Rectangle { radius: Theme.radiusLg; color: Theme.surface; border.color: Theme.border }
        ColumnLayout {
            anchors.fill: parent
            spacing: 14
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                width: 64; height: 64; radius: 32
                color: Theme.errorFill
                Label { anchors.centerIn: parent; text: "\u2601"; color: Theme.error; font.pixelSize: Theme.fontDisplay }
            }
            TitleText { text: "Startup Failed"; Layout.alignment: Qt.AlignHCenter }
            AppText {
                objectName: "bootstrapErrorMessage"
                text: view.message
                color: Theme.textSecondary
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }
            SubmitButton {
                objectName: "retryButton"
                label: "Retry Connection"
                fullWidth: true
                Layout.fillWidth: true
                onTriggered: view.retry()
            }
        }
    }
}
