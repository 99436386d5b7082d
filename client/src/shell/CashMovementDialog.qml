import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// Cash In or Cash Out for the open shift. A cash out is recorded as an
// expense (with its category) by those who may record expenses, else as a
// drawer withdrawal. "Save" sends the amount; the dialog closes once the
// server recorded it and stays, with what was typed, on a refusal.
DialogFrame {
    id: dialog
    objectName: "cashMovementDialog"
    property var controller
    property int movement: 0  // 0 cash in, 1 cash out
    readonly property bool cashOut: movement === 1
    readonly property string title: cashOut ? "Cash Out" : "Cash In"
    width: Math.min(440, parent ? parent.width - 32 : 440)
    readonly property bool expenseOffered: cashOut && controller.canRecordExpense
    Connections {
        target: dialog.controller
        function onCashMovementSaved() { dialog.finish(undefined) }
    }

    contentItem: ColumnLayout {
        spacing: Theme.spacingMd
        TitleText { text: dialog.title }
        Rectangle {
            visible: dialog.expenseOffered
            Layout.fillWidth: true
            Layout.preferredHeight: expenseBox.implicitHeight + 20
            radius: Theme.radius
            border.color: Theme.border
            ColumnLayout {
                id: expenseBox
                x: 10
                y: 10
                width: parent.width - 20
                Switch {
                    id: asExpense
                    objectName: "recordAsExpense"
                    text: "Record as Expense"
                    checked: dialog.expenseOffered
                }
                AppText {
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    size: Theme.fontSmall
                    color: Theme.textSecondary
                    text: asExpense.checked ? "This reduces drawer cash and appears in Expenses."
                                            : "This reduces drawer cash but is tracked as a drawer withdrawal, not an expense."
                }
                AppText { visible: asExpense.checked; text: "Expense Category"; size: Theme.fontLabel }
                AppComboBox {
                    id: category
                    objectName: "expenseCategory"
                    visible: asExpense.checked
                    Layout.fillWidth: true
                    model: dialog.controller.expenseCategories()
                    textRole: "label"
                    valueRole: "key"
                    currentIndex: model.length - 1
                }
            }
        }
        AppText { text: "Amount"; size: Theme.fontLabel; font.weight: Font.DemiBold }
        AppTextField {
            id: amount
            objectName: "movementAmount"
            Layout.fillWidth: true
            placeholderText: "0"
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            Component.onCompleted: forceActiveFocus()
        }
        AppText { text: dialog.expenseOffered && asExpense.checked ? "Expense Note" : "Note"; size: Theme.fontLabel; font.weight: Font.DemiBold }
        NoteArea {
            id: note
            objectName: "movementNote"
            Layout.fillWidth: true
            Layout.preferredHeight: 84
        }
        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            CancelButton { objectName: "cancelButton"; onTriggered: dialog.finish(undefined) }
            PrimaryButton {
                objectName: "saveMovementButton"
                label: "Save"
                nominalHeight: Theme.touchTarget
                enabled: !dialog.controller.saving
                onTriggered: dialog.controller.saveCashMovement(dialog.movement, amount.text, note.text,
                                                                dialog.expenseOffered && asExpense.checked,
                                                                category.currentValue === undefined ? "other" : category.currentValue)
            }
        }
    }
}
