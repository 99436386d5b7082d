import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// Asks for the opening cash and an optional note; closes with the opening
// request ({openingCash, note}) or, on "Cancel", with none. The amount is
// checked by the form: text that is not an amount stays here with its error.
DialogFrame {
    id: dialog
    objectName: "openShiftDialog"
    property string staffName: ""
    width: Math.min(440, parent ? parent.width - 32 : 440)
    closePolicy: Popup.CloseOnEscape

    OpenShiftForm {
        id: form
        services: Services
        onSubmitted: dialog.finish(request)
    }

    contentItem: ColumnLayout {
        spacing: 14
        TitleText { text: "Open Shift"; Layout.fillWidth: true; Layout.preferredWidth: 1 }
        AppText {
            text: "Start a new shift for " + dialog.staffName + ". Enter opening cash and an optional note."
            color: Theme.textSecondary
            Layout.fillWidth: true
            Layout.preferredWidth: 1
        }
        AppText { text: "Opening Cash"; size: Theme.fontLabel; font.weight: Font.DemiBold }
        AppTextField {
            id: cash
            objectName: "openingCashField"
            Layout.fillWidth: true
            placeholderText: "0"
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            text: form.openingCash.text
            hasError: form.openingCash.hasError
            onTextEdited: form.openingCash.text = text
            onAccepted: form.submit()
            Component.onCompleted: { forceActiveFocus(); selectAll() }
        }
        AppText {
            objectName: "openingCashError"
            visible: form.openingCash.hasError
            text: form.openingCash.error
            color: Theme.errorText
            size: Theme.fontLabel
            Layout.fillWidth: true
            Layout.preferredWidth: 1
        }
        AppText { text: "Opening Notes"; size: Theme.fontLabel; font.weight: Font.DemiBold }
        NoteArea {
            id: notes
            objectName: "openingNotesField"
            // Room for three lines.
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.preferredHeight: 92
            placeholderText: "Optional note"
            text: form.openingNotes.text
            onTextChanged: if (text !== form.openingNotes.text) form.openingNotes.text = text
            leftPadding: 14
            rightPadding: 14
            topPadding: Theme.spacingMd
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 6
            spacing: Theme.spacingMd
            CancelButton {
                objectName: "cancelButton"
                onTriggered: dialog.finish(undefined)
            }
            Item { Layout.fillWidth: true }
            PrimaryButton {
                objectName: "openShiftButton"
                label: "Open Shift"
                nominalHeight: 52
                enabled: form.canSubmit
                onTriggered: form.submit()
            }
        }
    }
}
