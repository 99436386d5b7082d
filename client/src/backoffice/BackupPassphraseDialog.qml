import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// Asks for the passphrase of a local backup. Saving: the person chooses one
// (typed twice) or leaves the secret key out of the file after a warning;
// restoring: the passphrase the file was saved with. Closes with the text
// ("" when the key is left out) or with nothing when cancelled.
DialogFrame {
    id: dialog
    property bool choosing: true
    readonly property bool matches: pass.text.length >= 8 && pass.text === again.text
    width: Math.min(520, parent ? parent.width - 32 : 520)  // its three buttons side by side
    contentItem: ColumnLayout {
        spacing: Theme.spacingMd
        TitleText {
            text: dialog.choosing ? "Protect the backup's key" : "Backup passphrase"
            Layout.fillWidth: true
        }
        AppText {
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            color: Theme.textSecondary
            textFormat: Text.PlainText
            text: dialog.choosing
                  ? "The backup can carry the key that opens the shop's saved secrets. Choose a passphrase of at least 8 characters to lock it; you will need it to restore."
                  : "This backup's key is locked. Enter the passphrase it was saved with."
        }
        AppTextField {
            id: pass
            objectName: "passphrase"
            label: "Passphrase"
            echoMode: TextInput.Password
            Layout.fillWidth: true
        }
        AppTextField {
            id: again
            objectName: "passphraseAgain"
            visible: dialog.choosing
            label: "Passphrase again"
            echoMode: TextInput.Password
            hasError: text.length > 0 && text !== pass.text
            Layout.fillWidth: true
        }
        AppText {
            visible: dialog.choosing
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            color: Theme.dangerStrong
            textFormat: Text.PlainText
            text: "Without the key, saved secrets such as the cloud key can only be read on this machine."
        }
        RowLayout {
            Layout.fillWidth: true
            CancelButton {
                objectName: "saveWithoutKey"
                visible: dialog.choosing
                label: "Save without the key"
                onTriggered: dialog.finish("")
            }
            Item { Layout.fillWidth: true }
            CancelButton {
                objectName: "passphraseCancel"
                onTriggered: dialog.finish(undefined)
            }
            GlossyButton {
                objectName: "confirm"
                label: dialog.choosing ? "Lock and save" : "Restore"
                nominalHeight: Theme.touchTarget
                enabled: dialog.choosing ? dialog.matches : pass.text.length > 0
                onTriggered: dialog.finish(pass.text)
            }
        }
    }
}
