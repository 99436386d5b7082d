import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto
import Ravelto.Core

// What ended the start, said for what it is: a till without a shop account
// tells how it is activated and checks again; another program on the server's
// port says so under a warning (the start goes on once the port is free); any
// other failure is the server that could not be reached, with its retry.
Rectangle {
    id: view
    objectName: "bootstrapError"
    property string message: ""
    property int problem: Session.Failed
    property string activationCommand: ""
    signal retry()
    readonly property bool notActivated: problem === Session.NotActivated
    readonly property bool portInUse: problem === Session.PortInUse
    color: Theme.background
    Pane {
        anchors.centerIn: parent
        width: Math.min(view.notActivated ? 560 : 420, parent.width - 32)
        padding: 28
        background: Rectangle { radius: Theme.radiusLg; color: Theme.surface; border.color: Theme.border }
        ColumnLayout {
            anchors.fill: parent
            spacing: 14
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                width: 64; height: 64; radius: 32
                color: view.notActivated ? Theme.infoFill : view.portInUse ? Theme.warningFill : Theme.errorFill
                Label {
                    objectName: "bootstrapErrorGlyph"
                    anchors.centerIn: parent
                    // A gear for a till still to be set up, a warning for a held port, a cloud for a lost server.
                    text: view.notActivated ? "\u2699" : view.portInUse ? "\u26A0" : "\u2601"
                    color: view.notActivated ? Theme.infoStrong : view.portInUse ? Theme.warningStrong : Theme.error
                    font.pixelSize: Theme.fontDisplay
                }
            }
            TitleText {
                objectName: "bootstrapErrorTitle"
                text: view.notActivated ? "Till not activated" : view.portInUse ? "Port in use" : "Startup Failed"
                Layout.alignment: Qt.AlignHCenter
            }
            AppText {
                objectName: "bootstrapErrorMessage"
                text: view.notActivated
                      ? view.message + " Activate it with the setup tool and the shop account's details, then check again:"
                      : view.message
                textFormat: Text.PlainText
                color: Theme.textSecondary
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            TextArea {
                objectName: "activationCommand"
                visible: view.notActivated
                text: view.activationCommand
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAnywhere
                textFormat: TextEdit.PlainText
                font.family: "monospace"
                font.pixelSize: Theme.fontSmall
                color: Theme.textPrimary
                background: Rectangle { radius: Theme.radius; color: Theme.surfaceTinted; border.color: Theme.border }
                Layout.fillWidth: true
            }
            SubmitButton {
                objectName: "retryButton"
                label: view.notActivated ? "Check again" : "Retry Connection"
                fullWidth: true
                Layout.fillWidth: true
                onTriggered: view.retry()
            }
        }
    }
}
