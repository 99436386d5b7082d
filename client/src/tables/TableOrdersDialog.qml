import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// One table's open orders: a card per order (its items and total, open it in
// billing or cancel it), the table total, and the table's actions: a new
// order, and where allowed "Mark available" or "Reserve". Follows the list of
// open orders while it is open.
DialogFrame {
    id: dialog
    objectName: "tableOrdersDialog"
    property var orders: null
    width: Math.min(640, parent ? parent.width - 48 : 640)
    height: Math.min(implicitHeight, (parent ? parent.height : 768) * 0.88)
    padding: 0
    Connections { target: dialog.orders; function onCloseRequested() { dialog.finish(true) } }

    contentItem: ColumnLayout {
        spacing: 0
        // ---- header ----
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: Theme.spacingXl
            spacing: Theme.spacingMd
            Rectangle {
                implicitWidth: Math.max(48, badgeText.implicitWidth + 20); implicitHeight: 48
                radius: Theme.radiusControl; color: Theme.brand
                AppText { id: badgeText; anchors.centerIn: parent; text: dialog.orders.badge; color: Theme.onBrand; font.weight: Font.Bold }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: Theme.spacingXxs
                AppText { objectName: "tableOrdersTitle"; text: dialog.orders.title; size: Theme.fontTitle; font.weight: Font.Bold; Layout.fillWidth: true; elide: Text.ElideRight }
                AppText { objectName: "tableOrdersSubtitle"; text: dialog.orders.subtitle; color: Theme.textSecondary; Layout.fillWidth: true }
            }
            CancelButton {
                objectName: "tableOrdersClose"
                label: "Close"
                onTriggered: dialog.finish(undefined)
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }
        // ---- body ----
        ScrollView {
            id: body
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: Math.min(cards.implicitHeight + 2 * Theme.spacingXl, 520)
            contentWidth: availableWidth
            clip: true
            ColumnLayout {
                id: cards
                width: body.availableWidth - 2 * Theme.spacingXl
                x: Theme.spacingXl
                y: Theme.spacingXl
                spacing: 14
                ColumnLayout {
                    objectName: "tableOrdersEmpty"
                    visible: !dialog.orders.hasOrders
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: Theme.spacingXl
                    Layout.bottomMargin: Theme.spacingXl
                    spacing: Theme.spacingXs
                    // Both lines centred in the dialog, each across the whole width.
                    AppText { objectName: "tableOrdersEmptyTitle"; text: "No active orders"; font.weight: Font.Bold; size: Theme.fontSubtitle; Layout.fillWidth: true; horizontalAlignment: Text.AlignHCenter }
                    AppText { objectName: "tableOrdersEmptyText"; text: "Start an order to seat guests at this table."; color: Theme.textSecondary; Layout.fillWidth: true; horizontalAlignment: Text.AlignHCenter }
                }
                Repeater {
                    model: dialog.orders.orders
                    delegate: Rectangle {
                        id: card
                        required property var model
                        readonly property string orderId: model.id
                        readonly property int number: model.number
                        readonly property string heading: model.heading
                        readonly property string shortId: model.shortId
                        readonly property string meta: model.meta
                        readonly property var items: model.items
                        readonly property var total: model.total
                        readonly property bool confirming: model.confirming
                        readonly property bool busy: model.busy
                        readonly property string error: model.error
                        Layout.fillWidth: true
                        implicitHeight: cardColumn.implicitHeight + 2 * Theme.spacingLg
                        radius: Theme.radius
                        color: Theme.surface
                        border.color: Theme.border
                        ColumnLayout {
                            id: cardColumn
                            anchors.fill: parent
                            anchors.margins: Theme.spacingLg
                            spacing: Theme.spacingSm
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: Theme.spacingSm
                                AppText { text: card.heading; font.weight: Font.Bold }
                                AppText { text: card.shortId; color: Theme.textMuted; size: Theme.fontLabel }
                                AppText { objectName: "tableOrderMeta-" + card.number; text: card.meta; color: Theme.textSecondary; size: Theme.fontLabel; Layout.fillWidth: true; horizontalAlignment: Text.AlignRight; elide: Text.ElideRight; maximumLineCount: 1 }
                            }
                            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }
                            AppText { visible: card.items.length === 0; text: "No items yet"; color: Theme.textMuted }
                            Repeater {
                                model: card.items
                                delegate: RowLayout {
                                    required property var modelData
                                    Layout.fillWidth: true
                                    spacing: Theme.spacingSm
                                    Rectangle {
                                        implicitWidth: quantity.implicitWidth + 12; implicitHeight: 24
                                        radius: Theme.radiusSm; color: Theme.surfaceSunken
                                        AppText { id: quantity; anchors.centerIn: parent; text: modelData.quantity + "\u00D7"; size: Theme.fontLabel; font.weight: Font.DemiBold }
                                    }
                                    AppText { text: modelData.label; Layout.fillWidth: true; elide: Text.ElideRight }
                                    CurrencyText { amount: modelData.total; size: Theme.fontBody; symbolSize: 11 }
                                }
                            }
                            Rectangle { visible: card.items.length > 0; Layout.fillWidth: true; implicitHeight: 2; color: Theme.border }
                            RowLayout {
                                visible: card.items.length > 0
                                Layout.fillWidth: true
                                AppText { text: "Order total"; font.weight: Font.DemiBold; Layout.fillWidth: true }
                                CurrencyText { objectName: "openOrderTotal-" + card.number; amount: card.total; size: Theme.fontSubtitle }
                            }
                            AppText { objectName: "tableOrderError-" + card.number; visible: card.error !== ""; text: card.error; color: Theme.danger; Layout.fillWidth: true; wrapMode: Text.WordWrap }
                            RowLayout {
                                visible: !card.confirming
                                Layout.fillWidth: true
                                GlossyButton {
                                    objectName: "tableOrderCancel-" + card.number
                                    variant: "ghost"; backgroundColor: Theme.surface; foregroundColor: Theme.danger
                                    label: "Cancel order"; nominalHeight: Theme.touchTarget
                                    onTriggered: dialog.orders.askCancel(card.orderId)
                                }
                                Item { Layout.fillWidth: true }
                                GlossyButton {
                                    objectName: "tableOrderOpen-" + card.number
                                    label: "Open order"; trailingIconText: "\u2192"; nominalHeight: Theme.touchTarget
                                    onTriggered: dialog.orders.openOrder(card.orderId)
                                }
                            }
                            RowLayout {
                                visible: card.confirming
                                Layout.fillWidth: true
                                spacing: Theme.spacingSm
                                AppText { text: "Cancel this order? This can't be undone."; color: Theme.danger; Layout.fillWidth: true; wrapMode: Text.WordWrap }
                                GlossyButton {
                                    objectName: "tableOrderKeep-" + card.number
                                    variant: "ghost"; backgroundColor: Theme.surface; foregroundColor: Theme.textPrimary
                                    label: "Keep"; nominalHeight: Theme.touchTarget
                                    enabled: !card.busy
                                    onTriggered: dialog.orders.keep(card.orderId)
                                }
                                GlossyButton {
                                    objectName: "tableOrderConfirmCancel-" + card.number
                                    backgroundColor: Theme.danger
                                    label: "Cancel order"; nominalHeight: Theme.touchTarget
                                    enabled: !card.busy
                                    loading: card.busy
                                    onTriggered: dialog.orders.confirmCancel(card.orderId)
                                }
                            }
                        }
                    }
                }
                Item { implicitHeight: Theme.spacingXl }
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }
        // ---- footer ----
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: Theme.spacingXl
            spacing: Theme.spacingMd
            ColumnLayout {
                spacing: Theme.spacingXs
                ColumnLayout {
                    visible: dialog.orders.hasOrders
                    spacing: 0
                    AppText { objectName: "tableTotalLabel"; text: dialog.orders.totalLabel; color: Theme.textSecondary; size: Theme.fontLabel }
                    CurrencyText { objectName: "tableTotal"; amount: dialog.orders.tableTotal; size: Theme.fontDisplay; fontWeight: Font.Bold }
                }
                RowLayout {
                    spacing: Theme.spacingSm
                    GlossyButton {
                        objectName: "tableMarkAvailable"
                        visible: dialog.orders.canMarkAvailable
                        variant: "outline"; backgroundColor: Theme.surface; foregroundColor: Theme.textPrimary
                        label: "Mark available"; nominalHeight: Theme.touchTarget
                        onTriggered: dialog.orders.markAvailable()
                    }
                    GlossyButton {
                        objectName: "tableReserve"
                        visible: dialog.orders.canReserve
                        variant: "outline"; backgroundColor: Theme.surface; foregroundColor: Theme.textPrimary
                        label: "Reserve"; nominalHeight: Theme.touchTarget
                        onTriggered: dialog.orders.reserve()
                    }
                }
            }
            Item { Layout.fillWidth: true }
            GlossyButton {
                objectName: "tableNewOrder"
                variant: dialog.orders.hasOrders ? "outline" : "primary"
                backgroundColor: dialog.orders.hasOrders ? Theme.surface : Theme.brand
                foregroundColor: dialog.orders.hasOrders ? Theme.brand : Theme.onBrand
                label: dialog.orders.hasOrders ? "Add another order" : "New order"
                nominalHeight: Theme.touchTarget
                onTriggered: dialog.orders.newOrder()
            }
        }
    }
}
