import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto
import Ravelto.Core

// The order discount on the on-screen keypad: a fixed amount in the shop's
// currency or a percentage. "Apply" closes with {percentMode, text},
// "Remove Discount" with "remove".
DialogFrame {
    id: dialog
    objectName: "discountDialog"
    property bool percentMode: false
    property string text: ""
    property string currencyCode: ""
    width: Math.min(450, parent ? parent.width - 32 : 450)
    contentItem: ColumnLayout {
        spacing: Theme.spacingMd
        RowLayout {
            TitleText { text: "Add Discount"; Layout.fillWidth: true }
            ToolButton { text: "✕"; onClicked: dialog.finish(undefined) }
        }
        RowLayout {
            Layout.fillWidth: true
            Button { objectName: "discountFixedMode"; text: "Fixed Amount"; Layout.fillWidth: true; Layout.preferredWidth: 1; highlighted: !dialog.percentMode; onClicked: dialog.percentMode = false }
            Button { objectName: "discountPercentMode"; text: "Percentage (%)"; Layout.fillWidth: true; Layout.preferredWidth: 1; highlighted: dialog.percentMode; onClicked: dialog.percentMode = true }
        }
        // The entry the keypad types into; the physical keyboard does not edit it.
        TextInput { id: entry; visible: false; readOnly: true; text: dialog.text }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            AppText { objectName: "discountValue"; text: entry.text.length > 0 ? entry.text : "0"; size: Theme.fontDisplayLarge; font.weight: Font.Bold }
            AppText { text: dialog.percentMode ? "%" : dialog.currencyCode; size: Theme.fontTitle; color: Theme.textSecondary }
        }
        NumericKeypad { Layout.fillWidth: true; target: entry }
        RowLayout {
            Layout.fillWidth: true
            // As tall as "Apply" beside it: the style's insets would make it a step lower.
            Button {
                objectName: "discountRemove"
                text: "Remove Discount"
                topInset: 0
                bottomInset: 0
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.preferredHeight: applyButton.implicitHeight
                onClicked: dialog.finish("remove")
            }
            PrimaryButton {
                id: applyButton
                objectName: "discountApply"
                label: "Apply"
                nominalHeight: Theme.touchTarget
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                onTriggered: dialog.finish({ percentMode: dialog.percentMode, text: entry.text })
            }
        }
    }
}
