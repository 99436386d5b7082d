import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The cafeteria layout: a strip of category chips over a grid of large
// product cards, each showing how many units of it the cart holds, with plus
// and minus on the card. The cart panel (CafeteriaCartDrawer) covers the
// strip on the right that this layout leaves free.
Item {
    id: layout
    objectName: "cafeteriaLayout"
    required property var scope
    property var billing: null
    readonly property var cart: scope.data
    readonly property var actions: scope.actions
    readonly property var counts: LayoutHelpers.cartQuantities(cart.items)
    readonly property real panelWidth: LayoutHelpers.cartPanelWidth(Window.window ? Window.window.width : width, width)

    // The product's newest line loses a unit, or goes at one unit or less.
    function decrement(productId) {
        const step = LayoutHelpers.decrementStep(cart.items, productId)
        if (step.lineId === undefined) return
        if (step.remove) actions.onRemoveItem(step.lineId)
        else actions.onSetQuantity(step.lineId, step.quantity)
    }

    BillingCatalogue {
        id: catalogue
        services: Services
        searchStyle: "cafeteria"
        allLabel: "All Products"
        attempts: 3
    }

    // "/" moves to the search, unless a text field has the keyboard or a dialog is open.
    Shortcut {
        sequence: "/"
        enabled: !search.activeFocus
        onActivated: search.forceActiveFocus()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.rightMargin: layout.panelWidth + 14
        anchors.leftMargin: 14
        anchors.topMargin: Theme.spacingMd
        anchors.bottomMargin: Theme.spacingMd
        spacing: 10

        ListView {
            id: strip
            objectName: "cafeteriaCategories"
            Layout.fillWidth: true
            Layout.preferredHeight: 58
            orientation: ListView.Horizontal
            spacing: Theme.spacingSm
            clip: true
            model: catalogue.categories
            delegate: AbstractButton {
                focusPolicy: Qt.NoFocus
                id: chip
                required property var modelData
                readonly property bool selected: catalogue.selectedId === modelData.id
                objectName: "category-" + modelData.id
                height: 56
                width: Math.min(230, chipRow.implicitWidth + 20)
                // Another category starts with an empty search.
                onClicked: {
                    search.text = ""
                    catalogue.selectedId = modelData.id
                }
                background: Rectangle {
                    radius: Theme.radius
                    color: chip.selected ? Theme.brand : Theme.surface
                    border.color: chip.selected ? Theme.brand : Theme.border
                }
                contentItem: RowLayout {
                    id: chipRow
                    spacing: Theme.spacingSm
                    ProductImage {
                        Layout.preferredWidth: 36
                        Layout.preferredHeight: 36
                        radius: Theme.radiusMd
                        name: chip.modelData.name
                        imageUrl: chip.modelData.imageUrl
                        initialsSize: 13
                    }
                    ColumnLayout {
                        spacing: 0
                        Layout.maximumWidth: 160
                        Label {
                            text: chip.modelData.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            Layout.maximumWidth: 160
                            font.weight: Font.DemiBold
                            font.pixelSize: Theme.fontBody
                            color: chip.selected ? Theme.onBrand : Theme.textPrimary
                        }
                        Label {
                            text: chip.modelData.count + " Items"
                            font.pixelSize: Theme.fontCaption
                            color: chip.selected ? Theme.onBrandMuted : Theme.textSecondary
                        }
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            TitleText {
                text: catalogue.categories.length > 0 ? (catalogue.categories.find(function (c) { return c.id === catalogue.selectedId }) || { name: "" }).name : ""
                textFormat: Text.PlainText
                size: Theme.fontTitle
                elide: Text.ElideRight
                wrapMode: Text.NoWrap
                Layout.fillWidth: true
            }
            AppTextField {
                id: search
                objectName: "cafeteriaSearch"
                Layout.preferredWidth: Math.min(300, layout.width * 0.3)
                placeholderText: "Search items..."
                leftPadding: 34
                rightPadding: 36
                onTextChanged: catalogue.query = text
                Label { x: 12; anchors.verticalCenter: parent.verticalCenter; text: "\u2315"; color: Theme.textSecondary; font.pixelSize: Theme.fontSubtitle }
                Rectangle {
                    anchors.right: parent.right
                    anchors.rightMargin: Theme.spacingSm
                    anchors.verticalCenter: parent.verticalCenter
                    width: 22; height: 22; radius: 5
                    color: Theme.surfaceTinted
                    border.color: Theme.border
                    Label { anchors.centerIn: parent; text: "/"; font.pixelSize: Theme.fontSmall; color: Theme.textSecondary }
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
                AppText { anchors.horizontalCenter: parent.horizontalCenter; text: "\u2315"; size: Theme.fontDisplay; color: Theme.textSecondary }
                AppText { text: catalogue.loading ? "Loading products…" : "No items match your search"; color: Theme.textSecondary }
            }
            GridView {
                id: grid
                objectName: "cafeteriaGrid"
                anchors.fill: parent
                clip: true
                readonly property int columns: LayoutHelpers.gridColumns(width, 140, 3, 8)
                cellWidth: Math.floor(width / columns)
                cellHeight: Math.floor(cellWidth * 0.72) + 46
                model: catalogue.products
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                delegate: Item {
                    id: cell
                    required property string id
                    required property string name
                    required property string imageUrl
                    required property double price
                    required property int sizeCount
                    readonly property real quantity: layout.counts[id] || 0
                    width: grid.cellWidth
                    height: grid.cellHeight
                    AbstractButton {
                        focusPolicy: Qt.NoFocus
                        id: card
                        objectName: "cafeteria-product-" + cell.id
                        anchors.fill: parent
                        anchors.margins: 5
                        onClicked: layout.actions.onAddProduct(cell.id)
                        background: Rectangle {
                            radius: Theme.radiusCard
                            color: Theme.surface
                            border.color: cell.quantity > 0 ? Theme.brand : Theme.border
                            border.width: cell.quantity > 0 ? 2 : 1
                            Behavior on border.color { ColorAnimation { duration: Helpers.reduceMotion ? 0 : 160 } }
                        }
                        contentItem: ColumnLayout {
                            spacing: Theme.spacingXs
                            ProductImage {
                                id: picture
                                Layout.fillWidth: true
                                Layout.fillHeight: true
                                name: cell.name
                                imageUrl: cell.imageUrl
                                Rectangle {
                                    visible: cell.sizeCount > 1
                                    x: 6; y: 6; radius: Theme.radiusMd
                                    color: Theme.brand
                                    width: sizesLabel.implicitWidth + 12; height: 20
                                    Label { id: sizesLabel; anchors.centerIn: parent; text: "\u2630 " + cell.sizeCount; color: Theme.onBrand; font.pixelSize: Theme.fontCaption }
                                }
                                Rectangle {
                                    anchors.right: parent.right; anchors.top: parent.top; anchors.margins: 6
                                    radius: Theme.radiusMd
                                    color: Theme.surface
                                    width: cardPrice.implicitWidth + 12; height: cardPrice.implicitHeight + 6
                                    Label {
                                        id: cardPrice
                                        objectName: "product-card-price-" + cell.id
                                        anchors.centerIn: parent
                                        text: Helpers.money(cell.price)
                                        font.pixelSize: Theme.fontSmall
                                        font.weight: Font.DemiBold
                                        color: Theme.textPrimary
                                    }
                                }
                                // Built only while the product is in the cart: most cards never
                                // need the bar, and a search makes cards at every keystroke.
                                Loader {
                                    active: cell.quantity > 0
                                    anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom
                                    height: 46
                                    sourceComponent: Rectangle {
                                        color: Theme.brand
                                        RowLayout {
                                            anchors.fill: parent
                                            spacing: 0
                                            ToolButton {
                                                focusPolicy: Qt.NoFocus
                                                objectName: "product-card-decrement-" + cell.id
                                                implicitWidth: 44; implicitHeight: 44
                                                contentItem: Label { text: cell.quantity <= 1 ? "\u2715" : "\u2212"; color: Theme.onBrand; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter; font.pixelSize: Theme.fontTitle }
                                                onClicked: layout.decrement(cell.id)
                                            }
                                            Label {
                                                objectName: "product-card-quantity-" + cell.id
                                                Layout.fillWidth: true
                                                horizontalAlignment: Text.AlignHCenter
                                                text: LayoutHelpers.quantityText(cell.quantity)
                                                color: Theme.onBrand
                                                font.pixelSize: Theme.fontSubtitle
                                                font.bold: true
                                            }
                                            ToolButton {
                                                focusPolicy: Qt.NoFocus
                                                objectName: "product-card-increment-" + cell.id
                                                implicitWidth: 44; implicitHeight: 44
                                                contentItem: Label { text: "+"; color: Theme.onBrand; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter; font.pixelSize: Theme.fontTitleLarge }
                                                onClicked: layout.actions.onAddProduct(cell.id)
                                            }
                                        }
                                    }
                                }
                            }
                            // Clear of the card's frame, which thickens while the product is in the cart.
                            Label {
                                objectName: "product-card-name-" + cell.id
                                Layout.fillWidth: true
                                Layout.preferredHeight: 22
                                Layout.leftMargin: Theme.spacingSm
                                Layout.rightMargin: Theme.spacingSm
                                Layout.bottomMargin: Theme.spacingSm
                                verticalAlignment: Text.AlignVCenter
                                text: LayoutHelpers.cutName(cell.name, 30)
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.weight: Font.DemiBold
                                font.pixelSize: Theme.fontBody
                                color: Theme.textPrimary
                            }
                        }
                    }
                }
            }
        }
    }
}
