import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The retail layout, made for counter sales by barcode: a scan bar, search,
// category chips and product tiles on the left (3 of 10 parts); the cart as a
// table with the quoted totals and the sale's buttons on the right (7 parts).
Item {
    id: layout
    objectName: "retailLayout"
    required property var scope
    property var billing: null
    readonly property var cart: scope.data
    readonly property var actions: scope.actions
    readonly property bool eatery: billing !== null && billing.eatery

    OrderQuote { id: quote; services: Services; data: layout.cart }
    // Only the quote of exactly this cart counts here; a pending one shows dashes.
    readonly property var pairedLines: LayoutHelpers.pairQuoteLines(cart.items, quote.hasQuote ? quote.lines : [])
    readonly property bool canCheckout: cart.itemCount > 0 && quote.hasQuote && !quote.isLoading && !quote.hasError

    function money(amount) { return Helpers.moneyFigure(amount) }
    function withCurrency(amount) { return Helpers.money(amount) }

    BillingCatalogue {
        id: catalogue
        services: Services
        searchStyle: "retail"
        allLabel: "All"
        attempts: 1
    }

    Shortcut { sequence: "F2"; onActivated: scanBar.forceActiveFocus() }
    // Once the last dialog over the till has closed (a checkout, a picker),
    // the keyboard goes back to the scan bar, never to the search field.
    Connections {
        target: Ui
        function onDialogsChanged() { if (Ui.dialogCount === 0) Qt.callLater(layout.refocusScanBar) }
    }
    function refocusScanBar() { if (Ui.dialogCount === 0 && layout.visible) scanBar.forceActiveFocus() }

    // Column widths of the cart table, in parts of the free width.
    readonly property var parts: [5, 3, 3, 2, 2, 3]
    readonly property real partWidth: (cartTable.width - 16 - 34 - 44 - 6 * 6) / 18

    component ColTitle: Label {
        property real part: 1
        property bool alignRight: false
        Layout.preferredWidth: part * layout.partWidth
        horizontalAlignment: alignRight ? Text.AlignRight : Text.AlignLeft
        font.pixelSize: Theme.fontCaption
        font.bold: true
        font.capitalization: Font.AllUppercase
        color: Theme.textSecondary
        elide: Text.ElideRight
    }

    component TotalRow: RowLayout {
        property string label
        property string amount
        property color tone: Theme.textSecondary
        Layout.fillWidth: true
        AppText { text: parent.label; color: parent.tone; size: Theme.fontLabel; font.bold: true; wrapMode: Text.NoWrap; Layout.fillWidth: true }
        AppText { text: parent.amount; color: parent.tone === Theme.textSecondary ? Theme.textPrimary : parent.tone; wrapMode: Text.NoWrap; font.weight: Font.DemiBold }
    }

    component IconAction: Button {
        focusPolicy: Qt.NoFocus
        property string tip
        property bool active: false
        property bool danger: false
        implicitWidth: 52
        implicitHeight: 52
        font.pixelSize: Theme.fontTitle
        ToolTip.text: tip
        ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs; ToolTip.visible: hovered
        Accessible.name: tip
        background: Rectangle {
            radius: Theme.radiusControl
            color: !parent.enabled ? Theme.surfaceSunken : parent.active ? Theme.brand : parent.danger ? Theme.dangerFill : Theme.surfaceSunken
            border.color: parent.danger && parent.enabled ? Theme.dangerBright : "transparent"
        }
        palette.buttonText: !enabled ? Theme.textDisabled : active ? Theme.surface : danger ? Theme.dangerStrong : Theme.textPrimary
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: Theme.spacingMd
        spacing: Theme.spacingMd

        // ---- products ----
        ColumnLayout {
            Layout.preferredWidth: (layout.width - 36) * 0.3
            Layout.maximumWidth: (layout.width - 36) * 0.3
            Layout.fillHeight: true
            spacing: Theme.spacingSm
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 52
                radius: Theme.radius
                color: Theme.surface
                border.color: scanBar.activeFocus ? Theme.brand : Theme.border
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: Theme.spacingMd
                    anchors.rightMargin: Theme.spacingSm
                    spacing: 6
                    Label { text: "\u2590\u258C\u2590"; color: Theme.textSecondary; font.pixelSize: Theme.fontBody }
                    TextField {
                        id: scanBar
                        objectName: "retailScanBar"
                        Layout.fillWidth: true
                        implicitHeight: Theme.touchTarget
                        placeholderText: "Scan or type SKU\u2026"
                        background: null
                        Component.onCompleted: forceActiveFocus()
                        // A code typed or scanned into the bar is looked up once, then the
                        // bar clears; Enter stops here, so the page's scanner input never
                        // sees the same code a second time.
                        function submit() {
                            const code = text
                            text = ""
                            if (layout.billing) layout.billing.handleScan(code)
                        }
                        Keys.onReturnPressed: function (event) { submit(); event.accepted = true }
                        Keys.onEnterPressed: function (event) { submit(); event.accepted = true }
                    }
                    Rectangle {
                        width: 28; height: 20; radius: Theme.radiusXs
                        color: Theme.surfaceTinted
                        border.color: Theme.border
                        Label { anchors.centerIn: parent; text: "F2"; font.pixelSize: Theme.fontMicro; color: Theme.textSecondary }
                    }
                }
            }
            AppTextField {
                objectName: "retailSearch"
                Layout.fillWidth: true
                placeholderText: "Search items\u2026"
                leftPadding: 34
                onTextChanged: catalogue.query = text
                Label { x: 12; anchors.verticalCenter: parent.verticalCenter; text: "\u2315"; color: Theme.textSecondary; font.pixelSize: Theme.fontSubtitle }
            }
            ListView {
                objectName: "retailCategories"
                Layout.fillWidth: true
                Layout.preferredHeight: 46
                orientation: ListView.Horizontal
                spacing: 6
                clip: true
                model: catalogue.categories
                delegate: AbstractButton {
                    focusPolicy: Qt.NoFocus
                    id: chip
                    required property var modelData
                    readonly property bool selected: catalogue.selectedId === modelData.id
                    objectName: "retail-category-" + modelData.id
                    height: 44
                    leftPadding: 12
                    rightPadding: 12
                    width: Math.min(200, chipRow.implicitWidth + leftPadding + rightPadding)
                    onClicked: catalogue.selectedId = modelData.id
                    background: Rectangle {
                        radius: 22
                        color: chip.selected ? Theme.brand : Theme.surface
                        border.color: chip.selected ? Theme.brand : Theme.border
                    }
                    contentItem: RowLayout {
                        id: chipRow
                        spacing: 6
                        Label {
                            text: chip.modelData.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            Layout.maximumWidth: 140
                            font.pixelSize: Theme.fontLabel
                            font.weight: Font.DemiBold
                            color: chip.selected ? Theme.onBrand : Theme.textPrimary
                        }
                        Rectangle {
                            radius: 9
                            implicitWidth: countLabel.implicitWidth + 10
                            implicitHeight: 18
                            color: chip.selected ? Theme.brand : Theme.surfaceSunken
                            Label { id: countLabel; anchors.centerIn: parent; text: chip.modelData.count; font.pixelSize: Theme.fontCaption; color: chip.selected ? Theme.onBrand : Theme.textSecondary }
                        }
                    }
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
                    visible: grid.count === 0 && catalogue.error === ""
                    spacing: 6
                    AppText { anchors.horizontalCenter: parent.horizontalCenter; text: "\u25A2"; size: Theme.fontDisplay; color: Theme.textSecondary }
                    AppText { text: "No items"; color: Theme.textSecondary }
                }
                GridView {
                    id: grid
                    objectName: "retailGrid"
                    anchors.fill: parent
                    clip: true
                    readonly property int columns: LayoutHelpers.gridColumns(width, 100, 2, 8)
                    cellWidth: Math.floor(width / columns)
                    cellHeight: cellWidth + 40
                    model: catalogue.products
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {}
                    delegate: Item {
                        id: tile
                        required property string id
                        required property string name
                        required property string imageUrl
                        required property double price
                        required property int sizeCount
                        width: grid.cellWidth
                        height: grid.cellHeight
                        AbstractButton {
                            focusPolicy: Qt.NoFocus
                            objectName: "retail-product-" + tile.id
                            anchors.fill: parent
                            anchors.margins: 3
                            onClicked: layout.actions.onAddProduct(tile.id)
                            background: Rectangle { radius: Theme.radiusControl; color: Theme.surface; border.color: Theme.border }
                            contentItem: ColumnLayout {
                                spacing: Theme.spacingXxs
                                ProductImage {
                                    Layout.fillWidth: true
                                    Layout.preferredHeight: width
                                    name: tile.name
                                    imageUrl: tile.imageUrl
                                    Rectangle {
                                        visible: tile.sizeCount > 1
                                        x: 4; y: 4; radius: 7
                                        color: Theme.brand
                                        width: sizes.implicitWidth + 8; height: 16
                                        Label { id: sizes; anchors.centerIn: parent; text: "\u2630 " + tile.sizeCount; color: Theme.onBrand; font.pixelSize: Theme.fontMicro }
                                    }
                                    Rectangle {
                                        anchors.right: parent.right; anchors.top: parent.top; anchors.margins: Theme.spacingXs
                                        radius: Theme.radiusSm
                                        color: Theme.surface
                                        border.color: Theme.dangerBright
                                        width: Math.min(parent.width - 8, tilePrice.implicitWidth + 8); height: 18
                                        Label {
                                            id: tilePrice
                                            anchors.centerIn: parent
                                            width: Math.min(implicitWidth, parent.width - 4)
                                            text: layout.money(tile.price)
                                            font.pixelSize: Theme.fontCaption
                                            font.bold: true
                                            color: Theme.dangerStrong
                                            fontSizeMode: Text.HorizontalFit
                                            minimumPixelSize: 8
                                        }
                                    }
                                }
                                Label {
                                    Layout.fillWidth: true
                                    Layout.fillHeight: true
                                    text: LayoutHelpers.cutName(tile.name, 28)
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                    font.pixelSize: Theme.fontCaption
                                    font.weight: Font.DemiBold
                                    color: Theme.textPrimary
                                }
                            }
                        }
                    }
                }
            }
        }

        // ---- cart ----
        Rectangle {
            id: cartTable
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: Theme.radius
            color: Theme.surface
            border.color: Theme.border
            ColumnLayout {
                anchors.fill: parent
                anchors.margins: Theme.spacingSm
                spacing: 6
                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 32
                    radius: Theme.radiusSm
                    color: Theme.surfaceTinted
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 0
                        spacing: 6
                        Item { Layout.preferredWidth: 34 }
                        ColTitle { text: "Item"; part: 5 }
                        ColTitle { text: "Barcode"; part: 3 }
                        ColTitle { text: "Qty"; part: 3; horizontalAlignment: Text.AlignHCenter }
                        ColTitle { text: "Price"; part: 2; alignRight: true }
                        ColTitle { text: "Tax"; part: 2; alignRight: true }
                        ColTitle { text: "Total"; part: 3; alignRight: true }
                        Item { Layout.preferredWidth: 44 }
                    }
                }
                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Column {
                        anchors.centerIn: parent
                        visible: layout.cart.itemCount === 0
                        spacing: 10
                        Rectangle {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 72; height: 72; radius: 36
                            color: Theme.surfaceSunken
                            Label { anchors.centerIn: parent; text: "\u2630"; font.pixelSize: Theme.fontDisplay; color: Theme.textSecondary }
                        }
                        AppText { text: "Scan or tap a product to start a sale"; color: Theme.textSecondary }
                    }
                    ListView {
                        objectName: "retailCart"
                        anchors.fill: parent
                        clip: true
                        model: layout.scope.lines
                        boundsBehavior: Flickable.StopAtBounds
                        ScrollBar.vertical: ScrollBar {}
                        delegate: Item {
                            id: line
                            required property var modelData
                            required property int index
                            readonly property var quoted: layout.pairedLines.length > index ? layout.pairedLines[index] : null
                            readonly property string barcode: (modelData.barcode || "").trim()
                            width: ListView.view.width
                            height: 56
                            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border }
                            RowLayout {
                                anchors.fill: parent
                                spacing: 6
                                Rectangle {
                                    Layout.preferredWidth: 26; Layout.preferredHeight: 26
                                    Layout.leftMargin: Theme.spacingXs
                                    Layout.rightMargin: Theme.spacingXs
                                    radius: Theme.radiusSm
                                    color: Theme.brandTint
                                    Label { anchors.centerIn: parent; text: line.index + 1; font.pixelSize: Theme.fontCaption; color: Theme.brand; font.bold: true }
                                }
                                ColumnLayout {
                                    Layout.preferredWidth: 5 * layout.partWidth
                                    Layout.maximumWidth: 5 * layout.partWidth
                                    spacing: 0
                                    Label { text: line.modelData.name; textFormat: Text.PlainText; elide: Text.ElideRight; Layout.fillWidth: true; font.pixelSize: Theme.fontBody; font.weight: Font.DemiBold; color: Theme.textPrimary }
                                    Label { objectName: "retail-line-size-" + line.index; visible: (line.modelData.sizeText || "") !== ""; text: line.modelData.sizeText || ""; textFormat: Text.PlainText; elide: Text.ElideRight; Layout.fillWidth: true; color: Theme.textSecondary; font.pixelSize: Theme.fontCaption }
                                }
                                Label {
                                    objectName: "retail-line-barcode-" + line.index
                                    Layout.preferredWidth: 3 * layout.partWidth
                                    text: line.barcode !== "" ? line.barcode : "\u2014"
                                    textFormat: Text.PlainText
                                    color: line.barcode !== "" ? Theme.textSecondary : Theme.textDisabled
                                    font.pixelSize: Theme.fontSmall
                                    elide: Text.ElideRight
                                }
                                Item {
                                    Layout.preferredWidth: 3 * layout.partWidth
                                    Layout.preferredHeight: 46
                                    QuantityStepper {
                                        anchors.centerIn: parent
                                        namePrefix: "retail-" + line.index + "-"
                                        quantity: line.modelData.quantity
                                        text: LayoutHelpers.quantityText(line.modelData.quantity)
                                        onMinus: {
                                            const step = LayoutHelpers.stepDown(line.modelData.quantity)
                                            if (step.remove) layout.actions.onRemoveItem(line.modelData.id)
                                            else layout.actions.onSetQuantity(line.modelData.id, step.quantity)
                                        }
                                        onPlus: layout.actions.onSetQuantity(line.modelData.id, line.modelData.quantity + 1)
                                        onEdit: if (layout.billing) layout.billing.editQuantity(line.modelData.id)
                                    }
                                }
                                Label {
                                    Layout.preferredWidth: 2 * layout.partWidth
                                    horizontalAlignment: Text.AlignRight
                                    text: layout.money(line.quoted ? line.quoted.price : line.modelData.price)
                                    font.pixelSize: Theme.fontLabel
                                    color: Theme.textPrimary
                                }
                                Label {
                                    objectName: "retail-line-tax-" + line.index
                                    Layout.preferredWidth: 2 * layout.partWidth
                                    horizontalAlignment: Text.AlignRight
                                    text: line.quoted && line.quoted.serverTaxAmount !== undefined ? layout.money(line.quoted.serverTaxAmount) : "\u2014"
                                    font.pixelSize: Theme.fontLabel
                                    color: line.quoted ? Theme.warningStrong : Theme.textSecondary
                                }
                                Label {
                                    objectName: "retail-line-total-" + line.index
                                    Layout.preferredWidth: 3 * layout.partWidth
                                    horizontalAlignment: Text.AlignRight
                                    text: line.quoted && line.quoted.serverTotalAmount !== undefined ? layout.money(line.quoted.serverTotalAmount) : "\u2014"
                                    font.pixelSize: Theme.fontBody
                                    font.bold: true
                                    color: Theme.textPrimary
                                }
                                ToolButton {
                                    focusPolicy: Qt.NoFocus
                                    objectName: "retail-remove-" + line.index
                                    implicitWidth: 44; implicitHeight: 44
                                    text: "\u2715"
                                    ToolTip.text: "Remove line"
                                    ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs; ToolTip.visible: hovered
                                    onClicked: layout.actions.onRemoveItem(line.modelData.id)
                                }
                            }
                        }
                    }
                }

                // ---- totals ----
                Rectangle { Layout.fillWidth: true; height: 1; color: Theme.border }
                OrderQuoteStatus { Layout.fillWidth: true; isLoading: quote.isLoading; error: quote.error; canRetry: quote.canRetry; onRetry: quote.retry() }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: Theme.spacingSm
                    Layout.rightMargin: Theme.spacingSm
                    spacing: Theme.spacingXxs
                    TotalRow { label: "Subtotal"; amount: quote.hasQuote ? layout.withCurrency(quote.subtotal) : "\u2014" }
                    TotalRow { visible: quote.hasQuote && quote.taxAmount > 0; label: "Tax"; amount: layout.withCurrency(quote.taxAmount) }
                    TotalRow { visible: quote.hasQuote && quote.totalDiscount > 0; label: "Discount"; amount: layout.withCurrency(-quote.totalDiscount); tone: Theme.dangerStrong }
                    TotalRow { visible: quote.hasQuote && quote.roundingAmount !== 0; label: "Rounding"; amount: layout.withCurrency(quote.roundingAmount) }
                    TotalRow { visible: quote.hasQuote && quote.deliveryFee > 0; label: "Delivery fee"; amount: layout.withCurrency(quote.deliveryFee) }
                    Rectangle { Layout.fillWidth: true; height: 1; color: Theme.border }
                    RowLayout {
                        Layout.fillWidth: true
                        TitleText { text: "Total"; size: Theme.fontTitle; wrapMode: Text.NoWrap; Layout.fillWidth: true }
                        TitleText {
                            objectName: "retailTotal"
                            text: quote.hasQuote ? layout.withCurrency(quote.grandTotal) : "\u2014"
                            color: Theme.brand
                            size: Theme.fontHeadlineLarge
                            wrapMode: Text.NoWrap
                        }
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: Theme.spacingSm
                    // The customer on the sale by name, "Walk-in customer" without one.
                    Button {
                        id: customerButton
                        objectName: "retailCustomer"
                        focusPolicy: Qt.NoFocus
                        readonly property string label: layout.cart.hasCustomer
                                                        ? (layout.cart.customerName.trim() !== "" ? layout.cart.customerName : "Customer")
                                                        : "Walk-in customer"
                        readonly property bool active: layout.cart.hasCustomer && enabled
                        readonly property color foreground: !enabled ? Theme.textDisabled : active ? Theme.onBrand : Theme.textPrimary
                        enabled: !layout.cart.isOnlineOrder
                        implicitHeight: 52
                        leftPadding: Theme.spacingMd
                        rightPadding: Theme.spacingMd
                        Layout.preferredWidth: Math.min(implicitWidth, 220)
                        Layout.maximumWidth: 220
                        ToolTip.text: label
                        ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs; ToolTip.visible: hovered
                        Accessible.name: label
                        background: Rectangle { radius: Theme.radiusControl; color: customerButton.active ? Theme.brand : Theme.surfaceSunken }
                        contentItem: RowLayout {
                            spacing: Theme.spacingSm
                            Label { text: customerButton.active ? "\u263B" : "\u263A"; font.pixelSize: Theme.fontTitle; color: customerButton.foreground }
                            Label {
                                objectName: "retailCustomerName"
                                Layout.fillWidth: true
                                text: customerButton.label
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: Theme.fontLabel
                                font.weight: Font.DemiBold
                                color: customerButton.foreground
                            }
                        }
                        onClicked: layout.actions.onPickCustomer()
                    }
                    AppComboBox {
                        id: typePicker
                        objectName: "retailOrderType"
                        focusPolicy: Qt.NoFocus
                        implicitHeight: 52
                        Layout.preferredWidth: 150
                        // One word per order type on every screen, the shop's own.
                        model: [layout.eatery ? "Dine In" : "In-Shop", layout.eatery ? "Takeaway" : "Pickup", "Delivery"]
                        currentIndex: layout.cart.orderType
                        onActivated: function (index) { layout.actions.onSetOrderType(index) }
                        ToolTip.text: "Order type"
                        ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs; ToolTip.visible: hovered
                    }
                    IconAction {
                        objectName: "retailDrawer"
                        text: "\u25A3"
                        tip: "Open cash drawer"
                        onClicked: if (layout.billing) layout.billing.openDrawer()
                    }
                    IconAction {
                        objectName: "retailClear"
                        text: "\u232B"
                        tip: "Clear sale"
                        danger: true
                        enabled: layout.cart.itemCount > 0
                        onClicked: if (layout.billing) layout.billing.confirmClearOrder()
                    }
                    GlossyButton {
                        focusPolicy: Qt.NoFocus
                        objectName: "retailCheckout"
                        Layout.fillWidth: true
                        nominalHeight: 54
                        label: "Checkout"
                        iconText: "\u2192"
                        enabled: layout.canCheckout
                        onTriggered: layout.actions.onCheckout()
                    }
                }
            }
        }
    }
}
