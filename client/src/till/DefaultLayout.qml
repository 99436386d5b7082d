import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The classic billing layout: the shop's most-ordered products with a search
// that opens the product picker on the left; the bill table of the cart and
// the summary with the quoted totals, discount, order type, customer, the
// pickup and delivery board and Save Order / Checkout on the right.
Item {
    id: layout
    objectName: "classicLayout"
    required property var scope
    property var billing: null
    readonly property var cart: scope.data
    readonly property var actions: scope.actions
    readonly property bool eatery: billing !== null && billing.eatery
    readonly property string pickupTerm: eatery ? "Takeaway" : "Pickup"
    // One word per order type on every screen, the shop's own.
    readonly property string inShopTerm: eatery ? "Dine In" : "In-Shop"

    OrderQuote { id: quote; services: Services; data: layout.cart }
    OrderHold { id: hold; services: Services; scope: layout.scope; quote: quote }
    // The main window the pickup and delivery board opens orders through (none in a bare scene).
    property var mainWindow: null
    PickupDeliveryLauncher { id: board; services: Services; mainWindow: layout.mainWindow }
    readonly property var pairedLines: LayoutHelpers.pairQuoteLines(cart.items, quote.hasQuote ? quote.lines : [])
    readonly property real windowWidth: Window.window ? Window.window.width : width

    function money(amount) { return Helpers.moneyFigure(amount) }
    function withCurrency(amount) { return Helpers.money(amount) }

    BillingCatalogue {
        id: catalogue
        services: Services
        searchStyle: "cafeteria"
        selectedId: "most_ordered"
        attempts: 1
    }

    // A fixed column of the bill. An amount wider than its column is drawn
    // smaller, never cut.
    component BillCell: Label {
        property real fixedWidth: 0
        property bool amount: false
        textFormat: Text.PlainText
        horizontalAlignment: amount ? Text.AlignRight : Text.AlignLeft
        fontSizeMode: amount ? Text.HorizontalFit : Text.FixedSize
        minimumPixelSize: 9
        font.pixelSize: Theme.fontLabel
        color: Theme.textPrimary
        Layout.preferredWidth: fixedWidth
        Layout.minimumWidth: fixedWidth
        Layout.maximumWidth: fixedWidth
    }

    component SummaryRow: RowLayout {
        property string label
        property string amount
        property color tone: Theme.textPrimary
        Layout.fillWidth: true
        AppText { text: parent.label; color: parent.tone; wrapMode: Text.NoWrap; Layout.fillWidth: true }
        AppText { text: parent.amount; color: parent.tone; wrapMode: Text.NoWrap; font.weight: Font.DemiBold }
    }

    // Column widths of the bill table, each fixed (its minimum and maximum
    // too), so the steppers and amounts line up from row to row and with the
    // header whatever a name's length. The name has 150 px and elides; a bill
    // column narrower than the table scrolls it sideways, so no column is ever
    // squeezed (an empty barcode column once left the name 30 px at 1280 px).
    readonly property var columnWidths: [40, 120, 150, 176, 96, 84, 110]
    readonly property real billColumnSpacing: 6
    readonly property real billTableWidth: {
        let sum = 2 * Theme.spacingSm + billColumnSpacing * (columnWidths.length - 1)
        for (let i = 0; i < columnWidths.length; ++i) sum += columnWidths[i]
        return sum
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: Theme.spacingMd
        spacing: Theme.spacingMd

        // ---- most ordered ----
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: Theme.spacingSm
            TitleText { text: "Most Ordered"; size: Theme.fontTitle; wrapMode: Text.NoWrap }
            AbstractButton {
                focusPolicy: Qt.NoFocus
                objectName: "classicSearch"
                Layout.fillWidth: true
                implicitHeight: Theme.touchTarget
                onClicked: if (layout.billing) layout.billing.searchProduct()
                background: Rectangle { radius: Theme.radiusControl; color: Theme.inputFill; border.color: Theme.border }
                contentItem: RowLayout {
                    spacing: Theme.spacingSm
                    Label { Layout.leftMargin: Theme.spacingMd; text: "\u2315"; color: Theme.textSecondary; font.pixelSize: Theme.fontSubtitle }
                    Label { text: "Search Products..."; color: Theme.textSecondary; font.pixelSize: Theme.fontBody; Layout.fillWidth: true; elide: Text.ElideRight }
                }
            }
            CatalogueLoadNotice {
                Layout.fillWidth: true
                message: catalogue.error
                onRetry: catalogue.retry()
            }
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Column {
                    anchors.centerIn: parent
                    visible: products.count === 0 && catalogue.error === ""
                    spacing: 6
                    AppText { anchors.horizontalCenter: parent.horizontalCenter; text: "\u25A6"; size: Theme.fontDisplay; color: Theme.textSecondary }
                    AppText { text: "No frequent products yet"; color: Theme.textSecondary }
                }
                ListView {
                    id: products
                    objectName: "classicProducts"
                    anchors.fill: parent
                    clip: true
                    spacing: Theme.spacingXs
                    model: catalogue.products
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {}
                    delegate: ItemDelegate {
                        focusPolicy: Qt.NoFocus
                        id: row
                        required property string id
                        required property string name
                        required property string imageUrl
                        required property double price
                        required property string stock
                        objectName: "classic-product-" + id
                        width: ListView.view.width
                        height: 76
                        onClicked: layout.actions.onAddProduct(id)
                        background: Rectangle { radius: Theme.radiusControl; color: row.hovered ? Theme.surfaceTinted : Theme.surface; border.color: Theme.border }
                        contentItem: RowLayout {
                            spacing: 10
                            ProductImage {
                                Layout.preferredWidth: 60
                                Layout.preferredHeight: 60
                                name: row.name
                                imageUrl: row.imageUrl
                                initialsSize: 18
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: Theme.spacingXxs
                                Label { text: row.name; textFormat: Text.PlainText; wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight; Layout.fillWidth: true; font.pixelSize: Theme.fontBody; font.weight: Font.DemiBold; color: Theme.textPrimary }
                                Label {
                                    objectName: "classic-stock-" + row.id
                                    visible: row.stock !== ""
                                    text: "Stock: " + row.stock
                                    textFormat: Text.PlainText
                                    color: Theme.dangerStrong
                                    font.pixelSize: Theme.fontCaption
                                }
                            }
                            Label { text: layout.withCurrency(row.price); color: Theme.brand; font.pixelSize: Theme.fontBody; font.weight: Font.DemiBold }
                        }
                    }
                }
            }
        }

        // ---- bill column ----
        Rectangle {
            // 70% of the window, but the product list keeps room for its names.
            Layout.preferredWidth: Math.min(layout.windowWidth * 0.7, layout.width - 24 - 12 - 400)
            Layout.fillHeight: true
            radius: Theme.radius
            color: Theme.surface
            border.color: Theme.border
            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 10
                spacing: Theme.spacingSm
                // The table: as wide as the bill column, or as its columns need
                // when that is more, then scrolled sideways.
                Flickable {
                    id: billScroller
                    objectName: "classicBillScroller"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    contentWidth: Math.max(width, layout.billTableWidth)
                    contentHeight: height
                    flickableDirection: Flickable.HorizontalFlick
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.horizontal: ScrollBar { objectName: "classicBillSideways" }
                    ColumnLayout {
                        width: billScroller.contentWidth
                        height: billScroller.height
                        spacing: Theme.spacingSm
                        Rectangle {
                            Layout.fillWidth: true
                            Layout.preferredHeight: 34
                            radius: Theme.radiusSm
                            color: Theme.brand
                            RowLayout {
                                anchors.fill: parent
                                anchors.leftMargin: Theme.spacingSm
                                anchors.rightMargin: Theme.spacingSm
                                spacing: layout.billColumnSpacing
                                Repeater {
                                    model: ["Sl.", "Barcode", "Name", "Qty", "Price", "Tax", "Total"]
                                    delegate: Label {
                                        required property string modelData
                                        required property int index
                                        text: modelData
                                        color: Theme.onBrand
                                        font.pixelSize: Theme.fontLabel
                                        font.weight: Font.DemiBold
                                        horizontalAlignment: index >= 4 ? Text.AlignRight : (index === 3 ? Text.AlignHCenter : Text.AlignLeft)
                                        elide: Text.ElideRight
                                        Layout.preferredWidth: layout.columnWidths[index]
                                        Layout.minimumWidth: layout.columnWidths[index]
                                        Layout.maximumWidth: layout.columnWidths[index]
                                    }
                                }
                                Item { Layout.fillWidth: true }
                            }
                        }
                        Item {
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            AppText {
                                anchors.centerIn: parent
                                visible: layout.cart.itemCount === 0
                                text: "No items added yet"
                                color: Theme.textSecondary
                            }
                            ListView {
                                objectName: "classicBill"
                                anchors.fill: parent
                                clip: true
                                model: layout.scope.lines
                                boundsBehavior: Flickable.StopAtBounds
                                ScrollBar.vertical: ScrollBar {}
                                delegate: Rectangle {
                                    id: billRow
                                    required property var modelData
                                    required property int index
                                    readonly property var quoted: layout.pairedLines.length > index ? layout.pairedLines[index] : null
                                    width: ListView.view.width
                                    height: 52
                                    color: index % 2 === 1 ? Theme.rowStripe : Theme.surface
                                    RowLayout {
                                        anchors.fill: parent
                                        anchors.leftMargin: Theme.spacingSm
                                        anchors.rightMargin: Theme.spacingSm
                                        spacing: layout.billColumnSpacing
                                        BillCell { fixedWidth: layout.columnWidths[0]; text: billRow.index + 1 }
                                        BillCell { objectName: "classic-barcode-" + billRow.index; fixedWidth: layout.columnWidths[1]; text: billRow.modelData.barcode; font.pixelSize: Theme.fontCaption; elide: Text.ElideRight; color: Theme.textSecondary }
                                        // The name, and under it the line's size: two sizes of one
                                        // product are two lines that differ by it.
                                        ColumnLayout {
                                            spacing: 0
                                            Layout.preferredWidth: layout.columnWidths[2]
                                            Layout.minimumWidth: layout.columnWidths[2]
                                            Layout.maximumWidth: layout.columnWidths[2]
                                            Label {
                                                objectName: "classic-name-" + billRow.index
                                                text: billRow.modelData.name
                                                textFormat: Text.PlainText
                                                elide: Text.ElideRight
                                                Layout.fillWidth: true
                                                font.pixelSize: Theme.fontLabel
                                                font.weight: Font.DemiBold
                                                color: Theme.textPrimary
                                            }
                                            Label {
                                                objectName: "classic-size-" + billRow.index
                                                visible: text !== ""
                                                text: billRow.modelData.sizeText || ""
                                                textFormat: Text.PlainText
                                                elide: Text.ElideRight
                                                Layout.fillWidth: true
                                                font.pixelSize: Theme.fontCaption
                                                color: Theme.textSecondary
                                            }
                                        }
                                        RowLayout {
                                            objectName: "classic-qty-" + billRow.index
                                            Layout.preferredWidth: layout.columnWidths[3]
                                            Layout.minimumWidth: layout.columnWidths[3]
                                            Layout.maximumWidth: layout.columnWidths[3]
                                            spacing: Theme.spacingXs
                                            QuantityStepper {
                                                namePrefix: "classic-" + billRow.index + "-"
                                                quantity: billRow.modelData.quantity
                                                text: LayoutHelpers.quantityText(billRow.modelData.quantity)
                                                onMinus: {
                                                    const step = LayoutHelpers.stepDown(billRow.modelData.quantity)
                                                    if (step.remove) layout.actions.onRemoveItem(billRow.modelData.id)
                                                    else layout.actions.onSetQuantity(billRow.modelData.id, step.quantity)
                                                }
                                                onPlus: layout.actions.onSetQuantity(billRow.modelData.id, billRow.modelData.quantity + 1)
                                                onEdit: if (layout.billing) layout.billing.editQuantity(billRow.modelData.id)
                                            }
                                            Label { text: billRow.modelData.unit; textFormat: Text.PlainText; color: Theme.textSecondary; font.pixelSize: Theme.fontCaption; elide: Text.ElideRight; Layout.fillWidth: true }
                                        }
                                        BillCell { fixedWidth: layout.columnWidths[4]; amount: true; text: billRow.quoted ? layout.money(billRow.quoted.price) : "\u2014" }
                                        BillCell { fixedWidth: layout.columnWidths[5]; amount: true; text: billRow.quoted && billRow.quoted.serverTaxAmount !== undefined ? layout.money(billRow.quoted.serverTaxAmount) : "\u2014" }
                                        BillCell {
                                            objectName: "classic-line-total-" + billRow.index
                                            fixedWidth: layout.columnWidths[6]
                                            amount: true
                                            text: billRow.quoted && billRow.quoted.serverTotalAmount !== undefined ? layout.money(billRow.quoted.serverTotalAmount) : "\u2014"
                                            font.weight: Font.DemiBold
                                        }
                                        Item { Layout.fillWidth: true }
                                    }
                                }
                            }
                        }
                    }
                }
                Rectangle { Layout.fillWidth: true; height: 1; color: Theme.border }

                // ---- summary box: the action bar beside the totals ----
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.alignment: Qt.AlignTop
                        GlossyButton {
                            focusPolicy: Qt.NoFocus
                            objectName: "classicPickupDelivery"
                            Layout.fillWidth: true
                            nominalHeight: 50
                            backgroundColor: Theme.successStrong
                                                        label: layout.pickupTerm + " & Delivery"
                            onTriggered: board.open()
                        }
                        AbstractButton {
                            focusPolicy: Qt.NoFocus
                            id: customerButton
                            objectName: "classicCustomer"
                            Layout.preferredWidth: 180
                            implicitHeight: Theme.touchTarget
                            enabled: !layout.cart.isOnlineOrder
                            onClicked: layout.actions.onPickCustomer()
                            background: Rectangle {
                                radius: Theme.radiusControl
                                color: layout.cart.hasCustomer ? Theme.brandTint : Theme.surface
                                border.color: layout.cart.hasCustomer ? Theme.brand : Theme.border
                                opacity: customerButton.enabled ? 1 : 0.5
                            }
                            contentItem: RowLayout {
                                spacing: 6
                                Label { Layout.leftMargin: 10; text: "\u263A"; font.pixelSize: Theme.fontBody }
                                Label {
                                    Layout.fillWidth: true
                                    Layout.rightMargin: Theme.spacingSm
                                    text: layout.cart.hasCustomer ? layout.cart.customerName : "Select Customer"
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font.pixelSize: Theme.fontLabel
                                    color: layout.cart.hasCustomer ? Theme.brand : Theme.textSecondary
                                }
                            }
                        }
                    }
                    // As tall as the totals beside it; a filling divider would take the bill's height.
                    Rectangle { Layout.preferredHeight: totals.implicitHeight; Layout.preferredWidth: 1; color: Theme.border }
                    ColumnLayout {
                        id: totals
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        spacing: Theme.spacingXxs
                        SummaryRow { label: "Subtotal"; amount: quote.hasQuote ? layout.money(quote.subtotal) : "\u2014" }
                        Repeater {
                            model: quote.hasQuote ? quote.taxLines : []
                            delegate: SummaryRow {
                                required property var modelData
                                visible: modelData.amount > 0
                                label: LayoutHelpers.taxLabel(modelData.name, modelData.rate)
                                amount: layout.money(modelData.amount)
                            }
                        }
                        SummaryRow { visible: quote.hasQuote && quote.taxLines.length === 0 && quote.taxAmount > 0; label: "Tax"; amount: layout.money(quote.taxAmount) }
                        RowLayout {
                            Layout.fillWidth: true
                            AbstractButton {
                                focusPolicy: Qt.NoFocus
                                objectName: "classicDiscount"
                                implicitHeight: 44
                                implicitWidth: discountLabel.implicitWidth + 16
                                onClicked: if (layout.billing) layout.billing.editDiscount()
                                contentItem: Label { id: discountLabel; text: "Discount \u270E"; color: Theme.dangerStrong; font.pixelSize: Theme.fontBody; verticalAlignment: Text.AlignVCenter }
                                background: Rectangle { radius: Theme.radiusMd; color: parent.hovered ? Theme.dangerFill : "transparent" }
                            }
                            Item { Layout.fillWidth: true }
                            AppText { objectName: "classicDiscountAmount"; color: Theme.dangerStrong; wrapMode: Text.NoWrap; font.weight: Font.DemiBold; text: quote.hasQuote ? layout.money(-quote.totalDiscount) : "\u2014" }
                        }
                        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.border }
                        SummaryRow { visible: quote.hasQuote && quote.roundingAmount !== 0; label: "Rounding"; amount: layout.money(quote.roundingAmount) }
                        SummaryRow { visible: quote.hasQuote && quote.deliveryFee > 0; label: "Delivery fee"; amount: layout.money(quote.deliveryFee) }
                        RowLayout {
                            Layout.fillWidth: true
                            TitleText { text: "Total Amount"; size: Theme.fontTitle; wrapMode: Text.NoWrap; Layout.fillWidth: true }
                            TitleText { objectName: "classicTotal"; text: quote.hasQuote ? layout.withCurrency(quote.grandTotal) : "\u2014"; color: Theme.brand; size: Theme.fontHeadline; wrapMode: Text.NoWrap }
                        }
                        OrderQuoteStatus { Layout.fillWidth: true; isLoading: quote.isLoading; error: quote.error; canRetry: quote.canRetry; onRetry: quote.retry() }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: Theme.spacingXs
                            Repeater {
                                model: [{ type: 0, label: layout.inShopTerm }, { type: 1, label: layout.pickupTerm }, { type: 2, label: "Delivery" }]
                                delegate: AbstractButton {
                                    focusPolicy: Qt.NoFocus
                                    id: typeChip
                                    required property var modelData
                                    readonly property bool selected: layout.cart.orderType === modelData.type
                                    objectName: "classic-type-" + modelData.type
                                    Layout.fillWidth: true
                                    implicitHeight: 44
                                    onClicked: if (!selected) layout.actions.onSetOrderType(modelData.type)
                                    background: Rectangle { radius: 22; color: typeChip.selected ? Theme.danger : Theme.surface; border.color: typeChip.selected ? Theme.danger : Theme.border }
                                    contentItem: Label {
                                        text: typeChip.modelData.label
                                        horizontalAlignment: Text.AlignHCenter
                                        verticalAlignment: Text.AlignVCenter
                                        elide: Text.ElideRight
                                        font.pixelSize: Theme.fontSmall
                                        font.bold: typeChip.selected
                                        color: typeChip.selected ? Theme.onBrand : Theme.textPrimary
                                    }
                                }
                            }
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: Theme.spacingSm
                            GlossyButton {
                                focusPolicy: Qt.NoFocus
                                objectName: "classicSave"
                                visible: layout.cart.orderType !== 0
                                Layout.fillWidth: true
                                nominalHeight: 52
                                backgroundColor: Theme.successStrong
                                                                label: "Save Order"
                                loading: hold.saving
                                enabled: hold.ready
                                onTriggered: hold.save()
                            }
                            GlossyButton {
                                focusPolicy: Qt.NoFocus
                                objectName: "classicCheckout"
                                Layout.fillWidth: true
                                nominalHeight: 52
                                label: "Checkout"
                                trailingIconText: "\u2192"
                                enabled: hold.ready
                                onTriggered: if (layout.billing) layout.billing.checkoutNow()
                            }
                        }
                    }
                }
            }
        }
    }
}
