import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto
import Ravelto.Core

// A cart line's unit price, typed on the keypad in the shop's currency.
// "Update" closes with the typed text (the caller turns it into minor units);
// text that is not an amount of 0 or more stays here.
DialogFrame {
    id: dialog
    objectName: "updatePriceDialog"
    property string price: "0"
    property string currencyCode: ""
    width: Math.min(420, parent ? parent.width - 32 : 420)
    function valid() { return /^[0-9]+(\.[0-9]*)?$|^\.[0-9]+$/.test(entry.text) }
    contentItem: ColumnLayout {
        spacing: Theme.spacingMd
        TitleText { text: "Update Price" }
        TextInput { id: entry; visible: false; readOnly: true; text: dialog.price }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: Theme.spacingSm
            AppText { text: dialog.currencyCode; color: Theme.textSecondary; size: Theme.fontTitle }
            AppText {
                objectName: "priceValue"
                text: entry.text.length > 0 ? entry.text : "0"
                size: Theme.fontDisplay
                font.weight: Font.Bold
                wrapMode: Text.NoWrap
            }
        }
        AppText { text: "New Price"; color: Theme.textSecondary; Layout.alignment: Qt.AlignHCenter }
        NumericKeypad { Layout.fillWidth: true; target: entry }
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            CancelButton { objectName: "priceCancel"; onTriggered: dialog.finish(undefined) }
            SubmitButton {
                objectName: "priceUpdate"
                label: "Update"
                Layout.fillWidth: true
                onTriggered: if (dialog.valid()) dialog.finish(entry.text)
            }
        }
    }
}
