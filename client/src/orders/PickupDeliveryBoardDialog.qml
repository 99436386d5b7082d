import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The pickup and delivery board in a large dialog: the header with the new
// order buttons and refresh, the tabs with their counts, error banners, and
// the cards (incoming online orders, local pickup and delivery orders, online
// orders without a POS order) in up to three columns.
DialogFrame {
    id: dialog
    objectName: "pickupDeliveryBoard"
    property var mainWindow: null
    property bool showOnline: false
    readonly property real outer: parent && parent.width >= 600 ? 24 : 12
    width: parent ? Math.min(parent.width * 0.94, 1400) : 1200
    height: parent ? Math.min(parent.height * 0.9, parent.height - 2 * outer) : 700
    padding: 0
    background: Rectangle { radius: Theme.radiusSheet; color: Theme.sheetBackground }

    PickupDeliveryBoard {
        id: board
        services: Services
        mainWindow: dialog.mainWindow
        // Online-order changes from the main window's notifications reload the board at once.
        notifications: dialog.mainWindow ? dialog.mainWindow.onlineOrderChanges : null
        showOnline: dialog.showOnline
        onCloseRequested: dialog.finish(undefined)
    }
    Component.onCompleted: board.start()
    onAboutToHide: board.stop()

    contentItem: ColumnLayout {
        spacing: Theme.spacingMd
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: Theme.spacingXl; Layout.rightMargin: Theme.spacingLg; Layout.topMargin: Theme.spacingLg
            spacing: 10
            AppText { Layout.fillWidth: true; text: board.pickupWord + " & Delivery"; size: Theme.fontHeadline; font.weight: Font.Bold }
            GlossyButton { objectName: "newPickupOrder"; visible: board.canStartOrders; variant: "outline"; backgroundColor: Theme.surface; foregroundColor: Theme.brand; label: "New " + board.pickupWord.toLowerCase(); nominalHeight: 46; onTriggered: board.newOrder(1) }
            GlossyButton { objectName: "newDeliveryOrder"; visible: board.canStartOrders; variant: "outline"; backgroundColor: Theme.surface; foregroundColor: Theme.brand; label: "New delivery"; nominalHeight: 46; onTriggered: board.newOrder(2) }
            ToolButton { objectName: "boardRefresh"; Layout.preferredWidth: 44; Layout.preferredHeight: 44; text: "\u21BB"; font.pixelSize: Theme.fontTitleLarge
                         ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs; ToolTip.visible: hovered; ToolTip.text: "Refresh orders"; onClicked: board.reload() }
            ToolButton { objectName: "boardClose"; Layout.preferredWidth: 44; Layout.preferredHeight: 44; text: "\u2715"
                         ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs; ToolTip.visible: hovered; ToolTip.text: "Close"; onClicked: dialog.finish(undefined) }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.leftMargin: Theme.spacingXl; Layout.rightMargin: Theme.spacingXl
            implicitHeight: tabFlow.implicitHeight + 12
            radius: Theme.radiusCard
            color: Theme.surface
            Flow {
                id: tabFlow
                x: 6; y: 6
                width: parent.width - 12
                spacing: 6
                Repeater {
                    model: board.tabs
                    delegate: AbstractButton {
                        id: tab
                        required property var modelData
                        objectName: modelData.key
                        height: 44
                        width: tabRow.implicitWidth + 28
                        onClicked: board.filter = modelData.filter
                        background: Rectangle { radius: Theme.radiusControl; color: tab.modelData.selected ? Theme.brand : Theme.surface }
                        contentItem: Item {
                            Row {
                                id: tabRow
                                anchors.centerIn: parent
                                spacing: Theme.spacingSm
                                Label { text: tab.modelData.label; textFormat: Text.PlainText; font.pixelSize: Theme.fontBody; font.weight: Font.DemiBold; anchors.verticalCenter: parent.verticalCenter
                                        color: tab.modelData.selected ? Theme.onBrand : tab.modelData.alert ? Theme.danger : Theme.textSecondary }
                                Rectangle {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: Math.max(22, countLabel.implicitWidth + 10); height: 22; radius: 11
                                    color: tab.modelData.count !== 0 ? Theme.danger : Theme.divider
                                    Label { id: countLabel; objectName: tab.modelData.key + "-count"; anchors.centerIn: parent; text: String(tab.modelData.count); font.pixelSize: Theme.fontSmall
                                            color: tab.modelData.count !== 0 ? Theme.onBrand : Theme.textDisabled }
                                }
                            }
                        }
                    }
                }
            }
        }
        Repeater {
            model: board.errors
            delegate: RowLayout {
                required property var modelData
                Layout.fillWidth: true
                Layout.leftMargin: Theme.spacingXl; Layout.rightMargin: Theme.spacingXl
                Label { text: "\u26A0"; color: Theme.danger; font.pixelSize: Theme.fontTitle }
                AppText { Layout.fillWidth: true; text: modelData.text; color: Theme.dangerStrong; maximumLineCount: 2; elide: Text.ElideRight }
                ToolButton { text: "Retry"; Layout.preferredHeight: 44; onClicked: board.reload() }
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            BusyIndicator { anchors.centerIn: parent; visible: board.firstLoad; running: visible }
            AppText { objectName: "boardEmpty"; anchors.centerIn: parent; visible: !board.firstLoad && board.cards.length === 0; text: board.emptyText; color: Theme.textMuted }
            ScrollView {
                id: area
                anchors.fill: parent
                anchors.leftMargin: Theme.spacingXl
                anchors.rightMargin: Theme.spacingXl
                contentWidth: availableWidth
                clip: true
                readonly property int columns: Math.max(1, Math.min(3, Math.floor((availableWidth + 16) / 356)))
                readonly property real cardWidth: (availableWidth - (columns - 1) * 16) / columns
                Flow {
                    width: area.availableWidth
                    spacing: Theme.spacingLg
                    Repeater {
                        model: board.cards
                        delegate: BoardOrderCard {
                            required property var modelData
                            width: area.cardWidth
                            card: modelData
                            onAction: (action) => board.act(modelData.onlineId, action)
                            onOpened: board.openDetails(modelData.key)
                            onAssignDriver: board.assignDriver(modelData.orderId)
                        }
                    }
                }
            }
        }
    }
}
