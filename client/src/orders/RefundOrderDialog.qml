import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// Refunds returned items or an amount: the two tabs on the left, the reason,
// note and a live preview (what remains, which payments the money goes back
// to) on the right. Closes with true once the server recorded the refund.
DialogFrame {
    id: dialog
    objectName: "refundOrderDialog"
    property var controller: null
    width: Math.min(780, parent ? parent.width - 32 : 780)
    height: Math.min(560, parent ? parent.height - 32 : 560)
    padding: 20
    closePolicy: controller && controller.busy ? Popup.NoAutoClose : (Popup.CloseOnEscape | Popup.CloseOnPressOutside)
    Connections { target: dialog.controller; function onFinished() { dialog.finish(true) } }

    contentItem: ColumnLayout {
        spacing: Theme.spacingMd
        AppText { text: "Refund Order"; size: Theme.fontTitleLarge; font.weight: Font.Bold }
        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: Theme.spacingLg
            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: Theme.spacingSm
                TabBar {
                    id: tabs
                    Layout.fillWidth: true
                    currentIndex: dialog.controller.tab
                    onCurrentIndexChanged: dialog.controller.tab = currentIndex
                    TabButton { objectName: "tabItems"; text: "Returned items"; height: 44 }
                    TabButton { objectName: "tabAmount"; text: "Amount only"; height: 44 }
                }
                StackLayout {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    currentIndex: dialog.controller.tab
                    ListView {
                        objectName: "refundItems"
                        clip: true
                        model: dialog.controller.items
                        delegate: ColumnLayout {
                            required property var modelData
                            required property int index
                            width: ListView.view.width
                            spacing: 0
                            RowLayout {
                                Layout.fillWidth: true
                                Layout.topMargin: 6
                                Layout.bottomMargin: 6
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: Theme.spacingXxs
                                    AppText { objectName: "refund-name-" + index; Layout.fillWidth: true; text: modelData.name; textFormat: Text.PlainText; font.weight: Font.Bold }
                                    AppText { objectName: "refund-size-" + index; visible: text !== ""; Layout.fillWidth: true; text: modelData.sizeText; textFormat: Text.PlainText
                                              size: Theme.fontCaption; color: Theme.textSecondary; elide: Text.ElideRight; wrapMode: Text.NoWrap }
                                    AppText { objectName: "remaining-" + index; text: "Remaining refundable qty: " + modelData.remaining; size: Theme.fontSmall
                                              color: modelData.remaining === 0 ? Theme.danger : Theme.textMuted }
                                }
                                ToolButton { objectName: "decrease-" + index; text: "\u2212"; font.pixelSize: Theme.fontTitleLarge; Layout.preferredWidth: 44; Layout.preferredHeight: 44
                                             enabled: modelData.canDecrease && !dialog.controller.busy; onClicked: dialog.controller.decrease(modelData.id) }
                                AppText { objectName: "selected-" + index; text: String(modelData.selected); horizontalAlignment: Text.AlignHCenter; Layout.preferredWidth: 28; font.weight: Font.DemiBold }
                                ToolButton { objectName: "increase-" + index; text: "+"; font.pixelSize: Theme.fontTitleLarge; Layout.preferredWidth: 44; Layout.preferredHeight: 44
                                             enabled: modelData.canIncrease && !dialog.controller.busy; onClicked: dialog.controller.increase(modelData.id) }
                            }
                            Rectangle { Layout.fillWidth: true; height: 1; color: Theme.divider }
                        }
                    }
                    ColumnLayout {
                        spacing: Theme.spacingSm
                        AppText { text: "Refund amount"; size: Theme.fontLabel; font.weight: Font.DemiBold }
                        AppTextField {
                            id: amountField
                            objectName: "refundAmount"
                            Layout.fillWidth: true
                            placeholderText: dialog.controller.amountHint
                            inputMethodHints: Qt.ImhFormattedNumbersOnly
                            text: dialog.controller.amountText
                            onTextEdited: {
                                dialog.controller.amountText = text
                                if (text !== dialog.controller.amountText) text = dialog.controller.amountText
                            }
                        }
                        AppText { objectName: "refundAmountHint"; text: dialog.controller.amountHint; color: Theme.textMuted; size: Theme.fontSmall }
                        AppText { Layout.fillWidth: true; text: "Use amount-only for goodwill, price correction, or non-item adjustments."; color: Theme.textMuted; size: Theme.fontLabel }
                        Item { Layout.fillHeight: true }
                    }
                }
            }
            ScrollView {
                Layout.preferredWidth: 300
                Layout.fillHeight: true
                contentWidth: availableWidth
                clip: true
                ColumnLayout {
                    width: 290
                    spacing: Theme.spacingSm
                    AppText { text: "Reason"; size: Theme.fontLabel; font.weight: Font.DemiBold }
                    AppTextField { objectName: "refundReason"; Layout.fillWidth: true; placeholderText: "Why is this refund being issued?"
                                   text: dialog.controller.reasonText; onTextEdited: dialog.controller.reasonText = text }
                    AppText { text: "Note"; size: Theme.fontLabel; font.weight: Font.DemiBold }
                    NoteArea {
                        id: note
                        objectName: "refundNote"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 64
                        placeholderText: "Optional note"
                        text: dialog.controller.noteText
                        onTextChanged: if (text !== dialog.controller.noteText) dialog.controller.noteText = text
                    }
                    OrderCard {
                        objectName: "refundPreview"
                        Layout.fillWidth: true
                        title: "Preview"
                        // Fixed rows, not a repeated model: a row is never made again while the
                        // figures change, and each amount is plain text that knows its width.
                        RefundPreviewRow { label: "Refundable now"; amountText: dialog.controller.refundableText }
                        RefundPreviewRow { label: "Refund amount"; amountText: dialog.controller.refundAmountText }
                        RefundPreviewRow { label: "Resulting net total"; amountText: dialog.controller.resultingNetText }
                        RefundPreviewRow { label: "Resulting paid amount"; amountText: dialog.controller.resultingPaidText }
                        Rectangle { visible: dialog.controller.allocations.length > 0; Layout.fillWidth: true; height: 1; color: Theme.divider }
                        AppText { visible: dialog.controller.allocations.length > 0; text: "Affected methods"; size: Theme.fontLabel; font.weight: Font.DemiBold }
                        Repeater {
                            model: dialog.controller.allocations
                            delegate: RefundPreviewRow {
                                required property var modelData
                                required property int index
                                name: "allocation-" + index
                                label: modelData.label
                                amountText: modelData.amountText
                            }
                        }
                        AppText {
                            objectName: "previewRefusal"
                            visible: text !== ""
                            Layout.fillWidth: true
                            text: dialog.controller.previewRefusal
                            color: Theme.danger
                            size: Theme.fontLabel
                        }
                    }
                    AppText { objectName: "refundError"; visible: dialog.controller.errorText !== ""; Layout.fillWidth: true; text: dialog.controller.errorText; color: Theme.danger; font.weight: Font.Bold }
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spacingMd
            Item { Layout.fillWidth: true }
            CancelButton { objectName: "refundCancel"; enabled: !dialog.controller.busy; onTriggered: dialog.finish(undefined) }
            GlossyButton { objectName: "submitRefund"; label: "Submit Refund"; nominalHeight: Theme.touchTarget; loading: dialog.controller.busy; enabled: !dialog.controller.busy; onTriggered: dialog.controller.submit() }
        }
    }
}
