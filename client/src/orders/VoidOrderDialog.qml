import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// Voids the whole order, or one payment entered in error: a reason, an
// optional note, then confirm. Closes with true once the server voided it.
DialogFrame {
    id: dialog
    objectName: controller && controller.voidsPayment ? "voidPaymentDialog" : "voidOrderDialog"
    property var controller: null
    width: Math.min(508, parent ? parent.width - 48 : 508)
    padding: Theme.spacingXl
    closePolicy: controller && controller.busy ? Popup.NoAutoClose : (Popup.CloseOnEscape | Popup.CloseOnPressOutside)
    Connections { target: dialog.controller; function onFinished() { dialog.finish(true) } }

    contentItem: ColumnLayout {
        spacing: 14
        AppText { text: dialog.controller.title; size: Theme.fontTitleLarge; font.weight: Font.Bold }
        AppText { Layout.fillWidth: true; text: dialog.controller.explanation; color: Theme.textSecondary }
        RowLayout {
            visible: dialog.controller.voidsPayment
            Layout.fillWidth: true
            AppText { objectName: "voidPaymentMethod"; Layout.fillWidth: true; text: dialog.controller.paymentMethodLabel; font.weight: Font.Bold }
            CurrencyText { amount: dialog.controller.paymentAmount }
        }
        AppText { text: "Reason"; size: Theme.fontLabel; font.weight: Font.DemiBold }
        AppTextField {
            objectName: "voidReason"
            Layout.fillWidth: true
            placeholderText: dialog.controller.voidsPayment ? "" : "Why is this order being voided?"
            text: dialog.controller.reasonText
            onTextEdited: dialog.controller.reasonText = text
            enabled: !dialog.controller.busy
        }
        AppText { text: "Note"; size: Theme.fontLabel; font.weight: Font.DemiBold }
        NoteArea {
            id: note
            objectName: "voidNote"
            Layout.fillWidth: true
            Layout.preferredHeight: 80
            placeholderText: "Optional note"
            enabled: !dialog.controller.busy
            text: dialog.controller.noteText
            onTextChanged: if (text !== dialog.controller.noteText) dialog.controller.noteText = text
        }
        AppText { objectName: "voidError"; visible: dialog.controller.errorText !== ""; text: dialog.controller.errorText; color: Theme.danger; font.weight: Font.DemiBold; Layout.fillWidth: true }
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spacingMd
            Item { Layout.fillWidth: true }
            CancelButton { objectName: "voidCancel"; enabled: !dialog.controller.busy; onTriggered: dialog.finish(undefined) }
            GlossyButton {
                objectName: "voidConfirm"
                label: dialog.controller.title
                nominalHeight: Theme.touchTarget
                backgroundColor: dialog.controller.voidsPayment ? Theme.brand : Theme.danger
                loading: dialog.controller.busy
                onTriggered: dialog.controller.submit()
            }
        }
    }
}
