import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The checkout's own discount: "Flat" (an amount in the shop's currency) or
// "Percentage". "Apply" closes with {percentMode, text}; "Cancel" with nothing.
DialogFrame {
    id: dialog
    objectName: "checkoutDiscountDialog"
    property bool percentMode: false
    property string text: ""
    property string currencyCode: ""
    width: Math.min(420, parent ? parent.width - 32 : 420)
    contentItem: ColumnLayout {
        spacing: Theme.spacingMd
        TitleText { text: "Add Discount" }
        RowLayout {
            Layout.fillWidth: true
            // The mode buttons never take the keyboard: the cashier taps a
            // mode and goes on typing the value into the field.
            Button {
                objectName: "discountFlatMode"
                text: "Flat"; Layout.fillWidth: true; Layout.preferredWidth: 1; highlighted: !dialog.percentMode
                focusPolicy: Qt.NoFocus
                onClicked: { dialog.percentMode = false; field.forceActiveFocus() }
            }
            Button {
                objectName: "discountPercentMode"
                text: "Percentage"; Layout.fillWidth: true; Layout.preferredWidth: 1; highlighted: dialog.percentMode
                focusPolicy: Qt.NoFocus
                onClicked: { dialog.percentMode = true; field.forceActiveFocus() }
            }
        }
        RowLayout {
            AppText { visible: !dialog.percentMode; text: dialog.currencyCode; color: Theme.textSecondary }
            TextField {
                id: field
                objectName: "discountField"
                Layout.fillWidth: true
                Layout.preferredHeight: Theme.touchTarget
                text: dialog.text
                placeholderText: dialog.percentMode ? "Percentage (%)" : "Amount"
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                Component.onCompleted: forceActiveFocus()
            }
            AppText { visible: dialog.percentMode; text: "%"; color: Theme.textSecondary }
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            CancelButton { objectName: "discountCancel"; onTriggered: dialog.finish(undefined) }
            PrimaryButton {
                objectName: "discountApply"
                label: "Apply"
                nominalHeight: Theme.touchTarget
                onTriggered: dialog.finish({ percentMode: dialog.percentMode, text: field.text })
            }
        }
    }
}
