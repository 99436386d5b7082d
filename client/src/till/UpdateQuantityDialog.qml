import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto
import Ravelto.Core

// A cart line's quantity in whole units: minus stops at 1, plus adds one, the
// keypad types digits. "Update" closes with the new quantity; anything that is
// not a whole number above 0 stays here with its message.
DialogFrame {
    id: dialog
    objectName: "updateQuantityDialog"
    property real quantity: 1
    property string unit: ""
    property string message: ""
    width: Math.min(420, parent ? parent.width - 32 : 420)
    function value() { return entry.text.length > 0 && /^[0-9]+$/.test(entry.text) ? parseInt(entry.text, 10) : NaN }
    contentItem: ColumnLayout {
        spacing: Theme.spacingMd
        TitleText { text: "Update Quantity" }
        TextInput { id: entry; visible: false; readOnly: true; text: String(Math.trunc(dialog.quantity)) }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 10
            Button {
                objectName: "quantityMinus"
                text: "−"
                onClicked: { const v = isNaN(dialog.value()) ? 1 : dialog.value(); if (v > 1) entry.text = String(v - 1) }
            }
            AppText { objectName: "quantityValue"; text: entry.text; size: Theme.fontDisplay; font.weight: Font.Bold; Layout.preferredWidth: 110; horizontalAlignment: Text.AlignHCenter }
            AppText { text: dialog.unit; color: Theme.textSecondary }
            Button {
                objectName: "quantityPlus"
                text: "+"
                onClicked: { const v = isNaN(dialog.value()) ? 1 : dialog.value(); entry.text = String(v + 1) }
            }
        }
        AppText { visible: dialog.message.length > 0; text: dialog.message; color: Theme.error }
        NumericKeypad { Layout.fillWidth: true; target: entry }
        SubmitButton {
            objectName: "quantityUpdate"
            label: "Update"
            fullWidth: true
            Layout.fillWidth: true
            onTriggered: {
                const v = dialog.value()
                if (entry.text.length === 0) return
                if (isNaN(v) || v <= 0) { dialog.message = "Quantity must be a whole number."; return }
                dialog.finish(v)
            }
        }
    }
}
