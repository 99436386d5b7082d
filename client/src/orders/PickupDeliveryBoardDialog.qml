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
    background: Rectangle { radius: 24; color: "#F3F1EE" }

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
        spacing: 12
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 24; Layout.rightMargin: 16; Layout.topMargin: 16
            spacing: 10
            AppText { Layout.fillWidth: true; text: board.pickupWord + " & Delivery"; size: 22; font.weight: Font.Bold }
            GlossyButton { objectName: "newPickupOrder"; visible: board.canStartOrders; variant: "outline"; backgroundColor: "white"; foregroundColor: Theme.brand; label: "New " + board.pickupWord.toLowerCase(); nominalHeight: 46; onTriggered: board.newOrder(1) }
            GlossyButton { objectName: "newDeliveryOrder"; visible: board.canStartOrders; variant: "outline"; backgroundColor: "white"; foregroundColor: Theme.brand; label: "New delivery"; nominalHeight: 46; onTriggered: board.newOrder(2) }
            ToolButton { objectName: "boardRefresh"; Layout.preferredWidth: 44; Layout.preferredHeight: 44; text: "\u21BB"; font.pixelSize: 20
                         ToolTip.visible: hovered; ToolTip.text: "Refresh orders"; onClicked: board.reload() }
            ToolButton { objectName: "boardClose"; Layout.preferredWidth: 44; Layout.preferredHeight: 44; text: "\u2715"
                         ToolTip.visible: hovered; ToolTip.text: "Close"; onClicked: dialog.finish(undefined) }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.leftMargin: 24; Layout.rightMargin: 24
            implicitHeight: tabFlow.implicitHeight + 12
            radius: 14
            color: "white"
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
                        background: Rectangle { radius: 10; color: tab.modelData.selected ? "#0D6646" : "white" }
                        contentItem: Item {
                            Row {
                                id: tabRow
                                anchors.centerIn: parent
                                spacing: 8
                                Label { text: tab.modelData.label; textFormat: Text.PlainText; font.pixelSize: 14; font.weight: Font.DemiBold; anchors.verticalCenter: parent.verticalCenter
                                        color: tab.modelData.selected ? "white" : tab.modelData.alert ? "#D32F2F" : "#616161" }
                                Rectangle {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: Math.max(22, countLabel.implicitWidth + 10); height: 22; radius: 11
                                    color: tab.modelData.count !== 0 ? "#D32F2F" : "#EEEEEE"
                                    Label { id: countLabel; objectName: tab.modelData.key + "-count"; anchors.centerIn: parent; text: String(tab.modelData.count); font.pixelSize: 12
                                            color: tab.modelData.count !== 0 ? "white" : "#9E9E9E" }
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
                Layout.leftMargin: 24; Layout.rightMargin: 24
                Label { text: "\u26A0"; color: "#D32F2F"; font.pixelSize: 18 }
                AppText { Layout.fillWidth: true; text: modelData.text; color: "#B71C1C"; maximumLineCount: 2; elide: Text.ElideRight }
                ToolButton { text: "Retry"; Layout.preferredHeight: 44; onClicked: board.reload() }
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            BusyIndicator { anchors.centerIn: parent; visible: board.firstLoad; running: visible }
            AppText { objectName: "boardEmpty"; anchors.centerIn: parent; visible: !board.firstLoad && board.cards.length === 0; text: board.emptyText; color: "#757575" }
            ScrollView {
                id: area
                anchors.fill: parent
                anchors.leftMargin: 24
                anchors.rightMargin: 24
                contentWidth: availableWidth
                clip: true
                readonly property int columns: Math.max(1, Math.min(3, Math.floor((availableWidth + 16) / 356)))
                readonly property real cardWidth: (availableWidth - (columns - 1) * 16) / columns
                Flow {
                    width: area.availableWidth
                    spacing: 16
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
