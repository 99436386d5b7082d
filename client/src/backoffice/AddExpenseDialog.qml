import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// Records an expense: in cash against the open shift, or on credit (paid
// outside the drawer). Closes with true once the server recorded it; stays,
// with what was typed, on a refusal.
DialogFrame {
    id: dialog
    objectName: "addExpenseDialog"
    width: Math.min(520, parent ? parent.width - 32 : 520)
    closePolicy: form.saving ? Popup.NoAutoClose : (Popup.CloseOnEscape | Popup.CloseOnPressOutside)

    AddExpenseController {
        id: form
        services: Services
        onSaved: dialog.finish(true)
    }

    readonly property bool cash: source.currentValue !== "credit"

    contentItem: ColumnLayout {
        spacing: Theme.spacingSm
        TitleText { text: "Add Expense" }
        AppText { text: "Description"; size: Theme.fontLabel }
        AppTextField { id: description; objectName: "expenseDescription"; Layout.fillWidth: true; enabled: !form.saving }
        AppText { text: "Amount"; size: Theme.fontLabel }
        AppTextField {
            id: amount
            objectName: "expenseAmount"
            Layout.fillWidth: true
            enabled: !form.saving
            placeholderText: "0.00"
            inputMethodHints: Qt.ImhFormattedNumbersOnly
        }
        AppText { text: "Invoice Ref"; size: Theme.fontLabel }
        AppTextField { id: invoice; objectName: "expenseInvoiceRef"; Layout.fillWidth: true; enabled: !form.saving }
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spacingMd
            ColumnLayout {
                Layout.fillWidth: true
                AppText { text: "Category"; size: Theme.fontLabel }
                AppComboBox {
                    id: category
                    objectName: "expenseCategoryChoice"
                        delegate: ItemDelegate {
                            required property var modelData
                            required property int index
                            objectName: "expenseCategoryOption-" + modelData.key
                            width: category.width
                            text: modelData.label
                            highlighted: category.highlightedIndex === index
                        }
                    Layout.fillWidth: true
                    enabled: !form.saving
                    model: form.categoryOptions
                    textRole: "label"
                    valueRole: "key"
                    currentIndex: model.length - 1  // "other"
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                AppText { text: "Payment Source"; size: Theme.fontLabel }
                AppComboBox {
                    id: source
                    objectName: "expensePaymentSource"
                        delegate: ItemDelegate {
                            required property var modelData
                            required property int index
                            objectName: "expenseSourceOption-" + modelData.key
                            width: source.width
                            text: modelData.label
                            highlighted: source.highlightedIndex === index
                        }
                    Layout.fillWidth: true
                    enabled: !form.saving
                    model: [ { key: "cash", label: "Cash / Shift" }, { key: "credit", label: "Credit" } ]
                    textRole: "label"
                    valueRole: "key"
                }
            }
        }
        AppText {
            objectName: "expenseShiftLine"
            visible: dialog.cash
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            size: Theme.fontSmall
            color: form.hasOpenShift ? Theme.textSecondary : Theme.danger
            text: form.hasOpenShift ? "This will be linked to the active shift and recorded as a cash expense."
                                    : "No active shift found. Open a shift before recording a cash expense."
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: Theme.spacingSm
            Item { Layout.fillWidth: true }
            CancelButton {
                objectName: "expenseCancel"
                enabled: !form.saving
                onTriggered: dialog.finish(false)
            }
            PrimaryButton {
                objectName: "expenseSave"
                label: form.saving ? "Saving..." : "Save"
                nominalHeight: Theme.touchTarget
                enabled: !form.saving && !(dialog.cash && !form.hasOpenShift)
                onTriggered: form.submit(description.text, amount.text, invoice.text,
                                         category.currentValue === undefined ? "other" : category.currentValue,
                                         source.currentValue === undefined ? "cash" : source.currentValue)
            }
        }
    }
}
