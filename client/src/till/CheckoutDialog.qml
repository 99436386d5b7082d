import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto
import Ravelto.Core

// The last step of a sale: the order as the server quotes it on the left; how
// it is paid, the amount received and the action on the right. All state and
// decisions live in the checkout controller; this view only binds. While the
// order is being saved the dialog cannot be closed.
DialogFrame {
    id: dialog
    objectName: "checkoutDialog"
    property var checkout
    readonly property var quote: checkout.quote
    readonly property var wallet: checkout.walletFigures
    width: Math.min(1120, parent ? parent.width - 80 : 1120)
    height: Math.min(760, parent ? parent.height - 80 : 760)
    padding: 0
    closePolicy: checkout.busy ? Popup.NoAutoClose : (Popup.CloseOnEscape | Popup.CloseOnPressOutside)

    function money(amount) { return Helpers.moneyFigure(amount) }
    // A line that starts with a name in a right-to-left script still reads left
    // to right: a leading left-to-right mark sets the line's direction.
    function leftToRight(text) { return "\u200E" + text }

    // A payment choice (method or quick amount): the chosen one filled with the
    // brand colour. Drawn here rather than by the style, so the chosen label
    // shows on every platform and never turns white on white.
    component ChoiceButton: Button {
        id: choice
        // Equal preferred widths: choices in a row share it evenly, whatever their labels.
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Layout.preferredHeight: Theme.touchTarget
        topInset: 0
        bottomInset: 0
        background: Rectangle {
            radius: Theme.radiusControl
            color: choice.highlighted ? Theme.brand : (choice.down ? Theme.brandTintStrong : Theme.surface)
            border.color: choice.highlighted ? Theme.brand : Theme.border
        }
        contentItem: Label {
            text: choice.text
            font: choice.font
            color: choice.highlighted ? Theme.onBrand : Theme.textPrimary
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
    }

    contentItem: RowLayout {
        spacing: 0
        enabled: !dialog.checkout.busy
        // ---- the order ----
        Rectangle {
            Layout.fillHeight: true
            Layout.fillWidth: true
            Layout.preferredWidth: 500
            color: Theme.surfaceTinted
            radius: Theme.radiusLg
            ColumnLayout {
                anchors.fill: parent
                anchors.margins: Theme.spacingXl
                spacing: 10
                TitleText { text: "Checkout" }
                Flow {
                    id: chips
                    Layout.fillWidth: true
                    spacing: Theme.spacingSm
                    Repeater {
                        model: [
                            { label: dialog.checkout.onlineTitle, show: dialog.checkout.onlineTitle.length > 0, tap: false },
                            { label: dialog.checkout.orderTypeLabel, show: true, tap: false },
                            { label: dialog.checkout.tableName, show: dialog.checkout.tableName.length > 0, tap: false },
                            { label: dialog.checkout.customerName.length > 0 ? dialog.checkout.customerName : "Select customer",
                              show: dialog.checkout.customerTappable || dialog.checkout.customerName.length > 0,
                              tap: dialog.checkout.customerTappable, highlight: dialog.checkout.customerName.length === 0 }
                        ]
                        // A chip is as wide as its text, at most the pane; the tappable
                        // customer chip is a full touch target.
                        delegate: Rectangle {
                            required property var modelData
                            visible: modelData.show
                            objectName: modelData.tap ? "checkoutCustomerChip" : ""
                            height: 36
                            width: Math.min(Math.max(chipText.implicitWidth + 28, Theme.touchTarget), chips.width)
                            radius: height / 2
                            color: modelData.highlight ? Theme.brandTint : Theme.surface
                            border.color: modelData.highlight ? Theme.brand : Theme.border
                            AppText {
                                id: chipText
                                anchors.centerIn: parent
                                width: Math.min(implicitWidth, parent.width - 28)
                                text: modelData.label
                                elide: Text.ElideRight
                                wrapMode: Text.NoWrap
                                horizontalAlignment: Text.AlignHCenter
                                color: modelData.highlight ? Theme.brand : Theme.textPrimary
                            }
                            // The touch area reaches past the chip's face to a full target.
                            MouseArea {
                                anchors.fill: parent
                                anchors.topMargin: (parent.height - Theme.touchTarget) / 2
                                anchors.bottomMargin: (parent.height - Theme.touchTarget) / 2
                                enabled: modelData.tap === true
                                onClicked: dialog.checkout.chooseCustomer()
                            }
                        }
                    }
                }
                AppText {
                    visible: text.length > 0
                    text: dialog.checkout.notesLine
                    maximumLineCount: 3
                    elide: Text.ElideRight
                    color: Theme.textSecondary
                    Layout.fillWidth: true
                }
                AppText {
                    visible: text.length > 0
                    text: dialog.checkout.deliveryText
                    maximumLineCount: 3
                    elide: Text.ElideRight
                    color: Theme.textSecondary
                    Layout.fillWidth: true
                }
                ListView {
                    objectName: "checkoutItems"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    model: dialog.checkout.items
                    // A row grows to its two lines of name; the amount always shows whole.
                    delegate: Item {
                        required property var modelData
                        required property int index
                        width: ListView.view.width
                        height: Math.max(40, lineRow.implicitHeight + 12)
                        RowLayout {
                            id: lineRow
                            anchors.fill: parent
                            spacing: 10
                            AppText { text: modelData.quantityText; Layout.minimumWidth: 44; wrapMode: Text.NoWrap; color: Theme.textSecondary }
                            AppText {
                                text: dialog.leftToRight(modelData.displayName)
                                maximumLineCount: 2
                                elide: Text.ElideRight
                                // Names in any script start at the column's left edge.
                                horizontalAlignment: Text.AlignLeft
                                Layout.fillWidth: true
                            }
                            AppText {
                                objectName: "checkout-line-amount-" + index
                                text: modelData.amountText
                                wrapMode: Text.NoWrap
                                font.weight: Font.DemiBold
                            }
                        }
                        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border }
                    }
                }
                // The till's server during a save it did not answer, and what became of the
                // sale: under the sale's lines, where the pane has room (the keypad has none).
                InlineNotice {
                    objectName: "checkoutServerNotice"
                    visible: text !== ""
                    text: dialog.checkout.serverNotice
                    Layout.fillWidth: true
                }
                InlineNotice {
                    objectName: "checkoutShiftNotice"
                    visible: text !== ""
                    text: dialog.checkout.shiftNotice
                    Layout.fillWidth: true
                }
                GridLayout {
                    Layout.fillWidth: true
                    columns: 2
                    columnSpacing: Theme.spacingMd
                    rowSpacing: 6
                    AppText { text: "Subtotal"; Layout.fillWidth: true }
                    AppText {
                        objectName: "checkoutSubtotal"
                        text: dialog.checkout.ready ? dialog.money(dialog.quote.subtotal) : "—"
                        Layout.alignment: Qt.AlignRight
                    }
                    // The discount line opens the discount dialog: a full-height touch target.
                    AppText {
                        objectName: "checkoutDiscountLabel"
                        text: dialog.checkout.ready && dialog.quote.totalDiscount > 0 ? "Discount" : "Add discount"
                        color: dialog.checkout.ready && dialog.quote.totalDiscount > 0 ? Theme.textPrimary : Theme.brand
                        Layout.fillWidth: true
                        Layout.minimumHeight: Theme.touchTarget
                        verticalAlignment: Text.AlignVCenter
                        MouseArea { anchors.fill: parent; onClicked: dialog.checkout.showDiscountDialog() }
                    }
                    AppText {
                        objectName: "checkoutDiscount"
                        text: dialog.checkout.ready && dialog.quote.totalDiscount > 0 ? dialog.money(-dialog.quote.totalDiscount) : "—"
                        color: dialog.checkout.ready && dialog.quote.totalDiscount > 0 ? Theme.error : Theme.textSecondary
                        Layout.alignment: Qt.AlignRight
                    }
                    Repeater {
                        model: dialog.checkout.taxRows
                        delegate: RowLayout {
                            required property var modelData
                            Layout.columnSpan: 2
                            Layout.fillWidth: true
                            AppText { text: modelData.label; Layout.fillWidth: true }
                            AppText { text: dialog.money(modelData.amount); wrapMode: Text.NoWrap }
                        }
                    }
                    AppText { visible: dialog.checkout.ready && dialog.quote.deliveryFee > 0; text: "Delivery fee"; Layout.fillWidth: true }
                    AppText {
                        visible: dialog.checkout.ready && dialog.quote.deliveryFee > 0
                        text: dialog.money(dialog.quote.deliveryFee)
                        Layout.alignment: Qt.AlignRight
                    }
                    AppText { visible: dialog.checkout.ready && dialog.quote.paidAmount > 0; text: "Already paid"; Layout.fillWidth: true }
                    AppText {
                        visible: dialog.checkout.ready && dialog.quote.paidAmount > 0
                        text: dialog.money(-dialog.quote.paidAmount)
                        Layout.alignment: Qt.AlignRight
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Switch {
                            objectName: "roundTotalSwitch"
                            checked: dialog.checkout.roundingOn
                            onToggled: dialog.checkout.setRounding(checked)
                        }
                        AppText { text: "Round total" }
                    }
                    AppText {
                        text: dialog.checkout.ready && dialog.quote.roundingAmount !== 0
                              ? (dialog.quote.roundingAmount > 0 ? "+" : "-") + dialog.money(Math.abs(dialog.quote.roundingAmount)) : "—"
                        color: dialog.quote.roundingAmount < 0 ? Theme.error : Theme.brand
                        Layout.alignment: Qt.AlignRight
                    }
                    Rectangle { Layout.columnSpan: 2; Layout.fillWidth: true; height: 1; color: Theme.border }
                    AppText { text: "Total due"; size: Theme.fontTitle; font.weight: Font.Bold; Layout.fillWidth: true }
                    AppText {
                        objectName: "checkoutTotalDue"
                        text: dialog.checkout.ready ? Helpers.money(dialog.checkout.due) : "—"
                        size: Theme.fontDisplay
                        font.weight: Font.Bold
                        Layout.alignment: Qt.AlignRight
                    }
                }
            }
        }
        // ---- the payment ----
        ColumnLayout {
            Layout.fillHeight: true
            Layout.fillWidth: true
            Layout.preferredWidth: 550
            Layout.margins: Theme.spacingXl
            spacing: Theme.spacingMd
            RowLayout {
                Layout.fillWidth: true
                TitleText { text: "Payment method"; Layout.fillWidth: true }
                ToolButton {
                    objectName: "checkout-close"
                    text: "✕"
                    enabled: !dialog.checkout.busy
                    onClicked: dialog.checkout.requestClose()
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.spacingSm
                Repeater {
                    model: [ { method: 0, label: "Cash" }, { method: 1, label: "Card" }, { method: 2, label: "Online" },
                             { method: 4, label: "Wallet" } ]
                    delegate: ChoiceButton {
                        required property var modelData
                        objectName: "method-" + modelData.label
                        visible: modelData.method !== 4 || dialog.checkout.hasCustomer
                        Layout.preferredHeight: 56
                        text: modelData.label
                        highlighted: dialog.checkout.paymentMethod === modelData.method
                        onClicked: dialog.checkout.paymentMethod = modelData.method
                    }
                }
            }
            // The amount area: empty until the quote is at hand.
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                ColumnLayout {
                    anchors.fill: parent
                    visible: dialog.checkout.ready && !dialog.checkout.wallet
                    spacing: Theme.spacingSm
                    onVisibleChanged: if (visible) dialog.checkout.amountViewShown()
                    Component.onCompleted: dialog.checkout.amountViewShown()
                    // As tall as the amount field and the change box need, so the box stays inside its border.
                    Rectangle {
                        Layout.fillWidth: true
                        Layout.preferredHeight: amountRow.implicitHeight + 28
                        radius: Theme.radius
                        border.color: Theme.brand
                        border.width: 2
                        RowLayout {
                            id: amountRow
                            anchors.fill: parent
                            anchors.margins: 14
                            ColumnLayout {
                                Layout.fillWidth: true
                                AppText { text: dialog.checkout.amountLabel; color: Theme.textSecondary }
                                TextField {
                                    objectName: "amountField"
                                    // Nothing left to pay: nothing is taken.
                                    enabled: !dialog.checkout.nothingDue
                                    text: dialog.checkout.amountText
                                    font.pixelSize: Theme.fontDisplay
                                    font.bold: true
                                    color: dialog.checkout.received > 0 ? Theme.textPrimary : Theme.textSecondary
                                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                                    background: null
                                    Layout.fillWidth: true
                                    onTextEdited: dialog.checkout.typed(text)
                                }
                            }
                            Rectangle {
                                Layout.preferredWidth: 180
                                Layout.fillHeight: true
                                radius: Theme.radiusControl
                                color: dialog.checkout.isShort ? Theme.warningFill : Theme.brandTint
                                ColumnLayout {
                                    anchors.centerIn: parent
                                    AppText { text: dialog.checkout.isShort ? "Remaining" : "Change due"; color: Theme.textSecondary }
                                    AppText {
                                        objectName: "changeAmount"
                                        text: dialog.money(dialog.checkout.changeAmount)
                                        size: Theme.fontHeadline
                                        font.weight: Font.Bold
                                        color: dialog.checkout.isShort ? Theme.warning : Theme.brand
                                    }
                                }
                            }
                        }
                    }
                    // What saving the edit gives back by card and other methods, each to be
                    // made before the cashier confirms.
                    ColumnLayout {
                        objectName: "checkoutRefunds"
                        visible: dialog.checkout.refundLines.length > 0
                        Layout.fillWidth: true
                        spacing: Theme.spacingXs
                        Repeater {
                            model: dialog.checkout.refundLines
                            delegate: AppText {
                                required property string modelData
                                required property int index
                                objectName: "checkout-refund-" + index
                                text: modelData
                                font.weight: Font.Bold
                                color: Theme.warning
                                Layout.fillWidth: true
                            }
                        }
                        AppText {
                            objectName: "checkoutRefundNote"
                            text: dialog.checkout.refundNote
                            color: Theme.textSecondary
                            Layout.fillWidth: true
                        }
                    }
                    // Nothing left to pay: no amount to take, so no quick amounts and no keypad.
                    RowLayout {
                        Layout.fillWidth: true
                        visible: !dialog.checkout.nothingDue
                        ChoiceButton {
                            objectName: "amount-received-full"
                            text: "Exact"
                            highlighted: dialog.checkout.amountText === dialog.checkout.exactText
                            onClicked: dialog.checkout.setAmount(dialog.checkout.exactText)
                        }
                        Repeater {
                            model: dialog.checkout.quickAmounts
                            delegate: ChoiceButton {
                                required property string modelData
                                objectName: "quick-amount-" + modelData
                                text: modelData
                                highlighted: dialog.checkout.amountText === modelData
                                onClicked: dialog.checkout.setAmount(modelData)
                            }
                        }
                    }
                    AppText {
                        objectName: "partialWalletNotice"
                        visible: dialog.checkout.paymentCase === "partial"
                        text: !dialog.wallet.hasCustomer ? "Select a customer to use their wallet"
                              : (dialog.wallet.canPay ? dialog.leftToRight(dialog.wallet.customerName) + "’s wallet: " + dialog.money(dialog.wallet.fromWallet) + " from wallet"
                                                      : "Insufficient wallet balance. Enable Allow Credit Sales to use credit.")
                        color: dialog.wallet.hasCustomer && dialog.wallet.canPay ? Theme.textPrimary : Theme.error
                        Layout.fillWidth: true
                    }
                    GridLayout {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        visible: !dialog.checkout.nothingDue
                        columns: 3
                        rowSpacing: 6
                        columnSpacing: 6
                        Repeater {
                            model: ["1", "2", "3", "4", "5", "6", "7", "8", "9", ".", "0", "⌫"]
                            delegate: Button {
                                required property string modelData
                                objectName: "checkout-key-" + modelData
                                text: modelData
                                font.pixelSize: Theme.fontHeadline
                                Layout.fillWidth: true
                                Layout.fillHeight: true
                                onClicked: dialog.checkout.onKey(modelData)
                            }
                        }
                    }
                    Item { visible: dialog.checkout.nothingDue; Layout.fillHeight: true }
                }
                ColumnLayout {
                    objectName: "walletSummary"
                    anchors.fill: parent
                    visible: dialog.checkout.ready && dialog.checkout.wallet
                    spacing: Theme.spacingSm
                    AppText {
                        visible: !dialog.wallet.hasCustomer
                        text: "Select a customer to use their wallet"
                        color: Theme.error
                    }
                    AppText {
                        visible: dialog.wallet.hasCustomer
                        text: dialog.leftToRight(dialog.wallet.customerName) + "’s wallet · " + dialog.wallet.balanceLabel + " "
                              + dialog.money(Math.abs(dialog.wallet.balance))
                        font.weight: Font.Bold
                        Layout.fillWidth: true
                    }
                    AppText { visible: dialog.wallet.hasCustomer; text: "From wallet " + dialog.money(dialog.wallet.fromWallet) }
                    AppText {
                        visible: dialog.wallet.hasCustomer && dialog.wallet.newCredit > 0
                        text: "New credit " + dialog.money(dialog.wallet.newCredit)
                        color: Theme.warning
                    }
                    AppText {
                        visible: dialog.wallet.hasCustomer
                        text: dialog.wallet.canPay ? dialog.wallet.afterLabel + " " + dialog.money(Math.abs(dialog.wallet.balanceAfter))
                                                   : "Insufficient wallet balance. Enable Allow Credit Sales to use credit."
                        color: dialog.wallet.canPay ? Theme.textPrimary : Theme.error
                        font.weight: Font.DemiBold
                        Layout.fillWidth: true
                    }
                    Item { Layout.fillHeight: true }
                }
            }
            OrderQuoteStatus {
                Layout.fillWidth: true
                isLoading: dialog.quote.isLoading
                error: dialog.quote.error
                canRetry: dialog.quote.canRetry
                onRetry: dialog.quote.retry()
            }
            // The receipt choice beside the action, so the keypad keeps its height.
            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.spacingMd
                CheckBox {
                    objectName: "printReceipt"
                    text: "Print receipt"
                    checked: dialog.checkout.printReceipt
                    enabled: !dialog.checkout.busy
                    onToggled: dialog.checkout.printReceipt = checked
                }
                PrimaryButton {
                    objectName: "checkoutComplete"
                    Layout.fillWidth: true
                    label: dialog.checkout.actionLabel
                    loading: dialog.checkout.busy
                    enabled: dialog.checkout.canComplete && !dialog.checkout.busy
                    onTriggered: dialog.checkout.complete()
                }
            }
        }
    }
}
