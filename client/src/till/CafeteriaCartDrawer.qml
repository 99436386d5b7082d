import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The cafeteria cart panel over the right-hand strip: the order header with
// the order type and the table, customer and note chips, the cart lines with
// their steppers, prices and add-ons, and the quoted totals with Clear, Hold
// (save without payment) and Checkout.
Item {
    id: drawer
    objectName: "cafeteriaCartDrawer"
    required property var scope
    property var billing: null
    readonly property var cart: scope.data
    readonly property var actions: scope.actions
    readonly property bool eatery: billing !== null && billing.eatery
    readonly property string customerTerm: eatery ? "Guest" : "Customer"
    readonly property string tableTerm: eatery ? "Table" : "Area"
    readonly property real panelWidth: LayoutHelpers.cartPanelWidth(Window.window ? Window.window.width : width, width)

    OrderQuote { id: quote; services: Services; data: drawer.cart }
    OrderHold { id: hold; services: Services; scope: drawer.scope; quote: quote; namesTable: true }
    readonly property var pairedLines: LayoutHelpers.pairQuoteLines(cart.items, quote.hasQuote ? quote.lines : [])
    // The last good quote stays on screen, faded, while a newer one loads.
    readonly property bool stale: quote.hasDisplayQuote && !quote.hasQuote
    readonly property string orderNumber: billing && cart.continuesOrder ? billing.openOrderNumber() : ""

    function money(amount) { return Helpers.moneyFigure(amount) }

    component Chip: AbstractButton {
        focusPolicy: Qt.NoFocus
        id: chipControl
        property string label
        property bool needsAttention: false
        property bool isSet: false
        implicitHeight: 44
        implicitWidth: Math.min(chipLabel.implicitWidth, 180) + 28
        background: Rectangle {
            radius: 22
            color: chipControl.needsAttention ? Theme.warningFill : (chipControl.isSet ? Theme.brandTint : Theme.surface)
            border.color: chipControl.needsAttention ? Theme.warningBorder : (chipControl.isSet ? Theme.brand : Theme.border)
        }
        contentItem: Label {
            id: chipLabel
            text: chipControl.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: Theme.fontLabel
            font.weight: Font.DemiBold
            color: chipControl.needsAttention ? Theme.warningText : (chipControl.isSet ? Theme.brand : Theme.textPrimary)
        }
    }

    component SummaryRow: RowLayout {
        property string label
        property string amount
        property color amountColor: Theme.textPrimary
        Layout.fillWidth: true
        AppText { text: parent.label; color: Theme.textSecondary; wrapMode: Text.NoWrap; Layout.fillWidth: true }
        AppText { text: parent.amount; color: parent.amountColor; wrapMode: Text.NoWrap; font.weight: Font.DemiBold }
    }

    Rectangle {
        id: panel
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: drawer.panelWidth
        color: Theme.surface
        Rectangle { width: 1; height: parent.height; color: Theme.border }
        Rectangle { x: -6; width: 6; height: parent.height; gradient: Gradient { orientation: Gradient.Horizontal; GradientStop { position: 0; color: "transparent" } GradientStop { position: 1; color: Theme.shadow } } }

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 14
            spacing: 10

            // ---- header ----
            RowLayout {
                Layout.fillWidth: true
                TitleText {
                    objectName: "drawerTitle"
                    text: drawer.cart.continuesOrder ? "Editing order" : "New order"
                    size: Theme.fontTitle
                    wrapMode: Text.NoWrap
                }
                TitleText {
                    objectName: "drawerOrderNumber"
                    visible: drawer.orderNumber !== ""
                    text: " #" + drawer.orderNumber
                    textFormat: Text.PlainText
                    size: Theme.fontTitle
                    color: Theme.brand
                    wrapMode: Text.NoWrap
                }
                Item { Layout.fillWidth: true }
                AppText {
                    objectName: "drawerItemCount"
                    text: drawer.cart.itemCount + " " + (drawer.cart.itemCount === 1 ? "item" : "items")
                    color: Theme.textSecondary
                    wrapMode: Text.NoWrap
                }
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 52
                radius: Theme.radius
                color: Theme.surfaceSunken
                RowLayout {
                    anchors.fill: parent
                    anchors.margins: 3
                    spacing: 3
                    Repeater {
                        model: [drawer.eatery ? "Dine In" : "In-Shop", drawer.eatery ? "Takeaway" : "Pickup", "Delivery"]
                        delegate: AbstractButton {
                            focusPolicy: Qt.NoFocus
                            id: segment
                            required property string modelData
                            required property int index
                            readonly property bool selected: drawer.cart.orderType === index
                            objectName: "drawer-type-" + index
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            onClicked: drawer.actions.onSetOrderType(index)
                            background: Rectangle {
                                radius: Theme.radiusControl
                                color: segment.selected ? Theme.surface : "transparent"
                                border.color: segment.selected ? Theme.border : "transparent"
                                Behavior on color { ColorAnimation { duration: Helpers.reduceMotion ? 0 : 180 } }
                            }
                            contentItem: Label {
                                text: segment.modelData
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                elide: Text.ElideRight
                                font.pixelSize: Theme.fontLabel
                                font.weight: segment.selected ? Font.Bold : Font.Normal
                                color: segment.selected ? Theme.brand : Theme.textSecondary
                            }
                        }
                    }
                }
            }
            Flow {
                Layout.fillWidth: true
                spacing: 6
                Chip {
                    objectName: "tableChip"
                    visible: drawer.cart.orderType === 0
                    label: drawer.cart.hasTable ? LayoutHelpers.termedName(drawer.tableTerm, drawer.cart.tableName) : "Assign " + drawer.tableTerm.toLowerCase()
                    needsAttention: !drawer.cart.hasTable
                    isSet: drawer.cart.hasTable
                    onClicked: drawer.actions.onPickTable()
                }
                Chip {
                    objectName: "customerChip"
                    readonly property string name: drawer.cart.customerName.trim()
                    label: drawer.cart.hasCustomer ? (name !== "" ? name : drawer.customerTerm)
                                                   : (drawer.cart.orderType === 2 ? "Add " + drawer.customerTerm.toLowerCase() + " (required)" : drawer.customerTerm)
                    needsAttention: drawer.cart.orderType === 2 && !drawer.cart.hasCustomer
                    isSet: drawer.cart.hasCustomer
                    // An online order's customer comes with the order.
                    enabled: !drawer.cart.isOnlineOrder
                    onClicked: drawer.actions.onPickCustomer()
                }
                Chip {
                    objectName: "noteChip"
                    label: "Note"
                    isSet: drawer.cart.notes.trim() !== ""
                    onClicked: drawer.actions.onEditNotes()
                }
            }
            Rectangle { Layout.fillWidth: true; height: 1; color: Theme.border }

            // ---- cart lines ----
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Column {
                    anchors.centerIn: parent
                    visible: drawer.cart.itemCount === 0
                    spacing: 6
                    AppText { anchors.horizontalCenter: parent.horizontalCenter; text: "\u2630"; size: Theme.fontDisplay; color: Theme.textSecondary }
                    AppText { text: "No items selected"; color: Theme.textSecondary }
                }
                ListView {
                    id: lines
                    objectName: "drawerLines"
                    anchors.fill: parent
                    clip: true
                    spacing: 6
                    model: drawer.scope.lines
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {}
                    delegate: Rectangle {
                        id: line
                        required property var modelData
                        required property int index
                        readonly property var quoted: drawer.pairedLines.length > index ? drawer.pairedLines[index] : null
                        readonly property var addons: modelData.addons || []
                        readonly property bool canChooseAddons: drawer.billing !== null && drawer.cart.productCount >= 0
                                                                && drawer.billing.productHasAddons(modelData.productId)
                        width: ListView.view.width
                        height: Math.max(64, textColumn.implicitHeight + 16)
                        radius: Theme.radiusControl
                        color: Theme.surfaceTinted
                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: Theme.spacingSm
                            anchors.rightMargin: 6
                            spacing: Theme.spacingSm
                            ToolButton {
                                id: addonsButton
                                focusPolicy: Qt.NoFocus
                                objectName: "drawer-addons-" + line.index
                                visible: line.canChooseAddons
                                implicitWidth: 44; implicitHeight: 44
                                // Beside the button, out of the cart: above it, the tip would
                                // cover the prices of the line before.
                                ToolTip {
                                    visible: addonsButton.hovered
                                    delay: Theme.toolTipDelayMs
                                    timeout: Theme.toolTipTimeoutMs
                                    text: "Add-ons"
                                    x: -width - 10
                                    y: (addonsButton.height - height) / 2
                                }
                                contentItem: Label { text: line.addons.length > 0 ? "\u270E" : "\u2699"; color: Theme.onBrand; font.pixelSize: Theme.fontTitle; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
                                background: Rectangle { radius: Theme.radiusControl; color: line.addons.length > 0 ? Theme.danger : Theme.brand }
                                onClicked: drawer.billing.editAddons(line.modelData.id)
                            }
                            Rectangle {
                                visible: !line.canChooseAddons
                                Layout.preferredWidth: 28; Layout.preferredHeight: 28
                                radius: Theme.radiusSm
                                color: Theme.surfaceSunken
                                Label { anchors.centerIn: parent; text: line.index + 1; font.pixelSize: Theme.fontSmall; color: Theme.textSecondary }
                            }
                            // The name, the add-ons and the price row; a tap edits the unit price.
                            AbstractButton {
                                focusPolicy: Qt.NoFocus
                                objectName: "drawer-price-" + line.index
                                Layout.fillWidth: true
                                Layout.fillHeight: true
                                onClicked: if (drawer.billing) drawer.billing.editPrice(line.modelData.id)
                                contentItem: ColumnLayout {
                                    id: textColumn
                                    spacing: 1
                                    Label {
                                        objectName: "drawer-name-" + line.index
                                        text: line.modelData.name
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        Layout.fillWidth: true
                                        font.pixelSize: Theme.fontBody
                                        font.weight: Font.DemiBold
                                        color: Theme.textPrimary
                                    }
                                    Label {
                                        objectName: "drawer-size-" + line.index
                                        visible: text !== ""
                                        text: line.modelData.sizeText || ""
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        Layout.fillWidth: true
                                        font.pixelSize: Theme.fontCaption
                                        color: Theme.textSecondary
                                    }
                                    Label {
                                        visible: line.addons.length > 0
                                        text: "+ " + line.addons.map(function (a) { return a.name }).join(", ")
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        Layout.fillWidth: true
                                        font.pixelSize: Theme.fontSmall
                                        color: Theme.infoStrong
                                    }
                                    RowLayout {
                                        spacing: 0
                                        Layout.fillWidth: true
                                        Label {
                                            text: drawer.money(line.quoted ? line.quoted.price : line.modelData.price)
                                            font.pixelSize: Theme.fontLabel
                                            font.bold: true
                                            color: Theme.textPrimary
                                        }
                                        Label {
                                            text: " x " + LayoutHelpers.quantityText(line.modelData.quantity) + "  "
                                            font.pixelSize: Theme.fontLabel
                                            color: Theme.textSecondary
                                        }
                                        Item { Layout.fillWidth: true }
                                        Label {
                                            objectName: "drawer-line-total-" + line.index
                                            text: line.quoted && line.quoted.serverTotalAmount !== undefined
                                                  ? Helpers.money(line.quoted.serverTotalAmount) : "\u2014"
                                            font.pixelSize: Theme.fontLabel
                                            font.weight: Font.DemiBold
                                            color: line.quoted ? Theme.brand : Theme.textSecondary
                                        }
                                    }
                                }
                            }
                            QuantityStepper {
                                namePrefix: "drawer-" + line.index + "-"
                                quantity: line.modelData.quantity
                                text: String(Math.trunc(line.modelData.quantity))
                                onMinus: {
                                    const step = LayoutHelpers.stepDown(line.modelData.quantity)
                                    if (step.remove) drawer.actions.onRemoveItem(line.modelData.id)
                                    else drawer.actions.onSetQuantity(line.modelData.id, step.quantity)
                                }
                                onPlus: drawer.actions.onSetQuantity(line.modelData.id, line.modelData.quantity + 1)
                                onEdit: if (drawer.billing) drawer.billing.editQuantity(line.modelData.id)
                            }
                        }
                    }
                }
            }

            // ---- checkout area ----
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3
                opacity: drawer.stale ? 0.55 : 1
                Behavior on opacity { NumberAnimation { duration: Helpers.reduceMotion ? 0 : 150 } }
                SummaryRow { label: "Subtotal"; amount: quote.hasDisplayQuote ? drawer.money(quote.subtotal) : "\u2014" }
                SummaryRow {
                    visible: quote.hasDisplayQuote && quote.totalDiscount > 0
                    label: "Discount"
                    amount: drawer.money(-quote.totalDiscount)
                    amountColor: Theme.dangerStrong
                }
                // One row per tax with an amount; a quote without tax lines shows one "Tax" row.
                Repeater {
                    model: quote.taxLines
                    delegate: SummaryRow {
                        required property var modelData
                        required property int index
                        objectName: "drawer-tax-" + index
                        visible: modelData.amount > 0
                        label: modelData.label
                        amount: drawer.money(modelData.amount)
                    }
                }
                SummaryRow {
                    visible: quote.taxLines.length === 0
                    label: "Tax"
                    amount: quote.hasDisplayQuote ? drawer.money(quote.taxAmount) : "\u2014"
                }
                SummaryRow { visible: quote.hasDisplayQuote && quote.roundingAmount !== 0; label: "Rounding"; amount: drawer.money(quote.roundingAmount) }
                SummaryRow { visible: quote.hasDisplayQuote && quote.deliveryFee > 0; label: "Delivery fee"; amount: drawer.money(quote.deliveryFee) }
            }
            // A dashed line between the figures and the total.
            Row {
                Layout.fillWidth: true
                spacing: Theme.spacingXs
                Repeater {
                    model: Math.floor(panel.width / 8)
                    delegate: Rectangle { width: 4; height: 1; color: Theme.borderStrong }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                TitleText { objectName: "drawerTotalLabel"; text: "Total"; size: Theme.fontTitle; wrapMode: Text.NoWrap }
                BusyIndicator { visible: quote.isLoading; running: visible; implicitWidth: 22; implicitHeight: 22 }
                Item { Layout.fillWidth: true }
                TitleText {
                    objectName: "drawerTotal"
                    text: quote.hasDisplayQuote ? Helpers.money(quote.grandTotal) : "\u2014"
                    opacity: drawer.stale ? 0.55 : 1
                    size: Theme.fontHeadline
                    color: Theme.brand
                    wrapMode: Text.NoWrap
                }
            }
            OrderQuoteStatus { Layout.fillWidth: true; isLoading: false; error: quote.error; canRetry: quote.canRetry; onRetry: quote.retry() }
            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.spacingSm
                Button {
                    focusPolicy: Qt.NoFocus
                    objectName: "drawerClear"
                    implicitWidth: 52
                    implicitHeight: 52
                    text: "\u232B"
                    font.pixelSize: Theme.fontTitle
                    palette.buttonText: Theme.dangerStrong
                    enabled: drawer.cart.itemCount > 0
                    ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs; ToolTip.visible: hovered
                    ToolTip.text: "Clear order"
                    onClicked: if (drawer.billing) drawer.billing.confirmClearOrder()
                }
                GlossyButton {
                    focusPolicy: Qt.NoFocus
                    objectName: "drawerHold"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 2
                    variant: "outline"
                    backgroundColor: Theme.surface
                    foregroundColor: Theme.textPrimary
                    nominalHeight: 54
                    iconText: "\u275A\u275A"
                    label: drawer.cart.editingOrderId !== "" ? "Update" : "Hold"
                    loading: hold.saving
                    enabled: hold.ready
                    // Once pressed, the tip has said its piece: the pointer still resting on the
                    // button after Hold showed it again over the total of the next order.
                    property bool tipSpent: false
                    onPressed: tipSpent = true
                    onHoveredChanged: if (!hovered) tipSpent = false
                    ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs
                    ToolTip.visible: hovered && !tipSpent
                    ToolTip.text: drawer.cart.editingOrderId !== "" ? "Update the held order" : "Save as an open order and pay later"
                    onTriggered: hold.save()
                }
                GlossyButton {
                    focusPolicy: Qt.NoFocus
                    objectName: "drawerCheckout"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 3
                    nominalHeight: 54
                    label: "Checkout"
                    trailingIconText: "\u2192"
                    enabled: hold.ready
                    onTriggered: drawer.actions.onCheckout()
                }
            }
        }
    }
}
