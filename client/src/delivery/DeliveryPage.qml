import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The Delivery module: the active takeaway and delivery orders (drivers given,
// orders closed), the shop's delivery staff, and the day's delivery history
// with this session's settlement checklist.
Item {
    id: page
    objectName: "deliveryPage"

    DeliveryBoardController {
        id: deliveryBoard
        services: Services
        Component.onCompleted: start()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            color: Theme.surface
            TitleText { anchors.verticalCenter: parent.verticalCenter; x: Theme.spacingXl; text: "Delivery Management" }
        }
        TabBar {
            id: sections
            objectName: "deliverySections"
            Layout.fillWidth: true
            TabButton { objectName: "deliverySection-active"; text: "Active Orders"; width: implicitWidth + 24; onClicked: deliveryBoard.start() }
            TabButton { objectName: "deliverySection-persons"; text: "Delivery Persons"; width: implicitWidth + 24 }
            TabButton { objectName: "deliverySection-history"; text: "History"; width: implicitWidth + 24; onClicked: deliveryBoard.start() }
        }
        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: sections.currentIndex

            // ---- active orders ----
            Item {
                ColumnLayout {
                    anchors.fill: parent
                    anchors.margins: Theme.spacingXl
                    spacing: Theme.spacingMd
                    Row {
                        spacing: Theme.spacingSm
                        Repeater {
                            model: deliveryBoard.tabs
                            delegate: Button {
                                id: boardTab
                                required property var modelData
                                readonly property bool selected: deliveryBoard.tab === modelData.key
                                objectName: "deliveryTab-" + modelData.key
                                text: modelData.label + "  " + modelData.count
                                implicitHeight: Theme.touchTarget
                                background: Rectangle {
                                    radius: Theme.radius
                                    color: boardTab.selected ? Theme.surface : Theme.surfaceMuted
                                    border.color: boardTab.selected ? Theme.brand : Theme.border
                                }
                                contentItem: Label {
                                    text: boardTab.text
                                    horizontalAlignment: Text.AlignHCenter
                                    verticalAlignment: Text.AlignVCenter
                                    color: boardTab.selected ? Theme.brand : Theme.textPrimary
                                    font.weight: boardTab.selected ? Font.Bold : Font.Normal
                                }
                                onClicked: deliveryBoard.tab = modelData.key
                                Rectangle {
                                    visible: modelData.alert
                                    anchors.right: parent.right; anchors.top: parent.top
                                    width: 10; height: 10; radius: 5
                                    color: Theme.warning
                                }
                            }
                        }
                    }
                    Item {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        ColumnLayout {
                            anchors.centerIn: parent
                            visible: deliveryBoard.cards.length === 0
                            Label { Layout.alignment: Qt.AlignHCenter; text: "\u27A4"; font.pixelSize: Theme.fontHeadline; color: Theme.textSecondary }
                            AppText { objectName: "deliveryEmpty"; text: deliveryBoard.emptyText; color: Theme.textSecondary }
                        }
                        GridView {
                            id: grid
                            anchors.fill: parent
                            clip: true
                            readonly property int columns: Math.max(1, Math.min(3, Math.floor(width / 260)))
                            cellWidth: width / columns
                            cellHeight: 330
                            model: deliveryBoard.cards
                            delegate: Item {
                                required property var modelData
                                width: grid.cellWidth
                                height: grid.cellHeight
                                DeliveryOrderCard {
                                    anchors.fill: parent
                                    anchors.margins: 10
                                    order: modelData
                                    board: deliveryBoard
                                }
                            }
                        }
                    }
                }
            }

            // ---- delivery persons ----
            Item {
                DeliveryPersonsController {
                    id: persons
                    services: sections.currentIndex === 1 ? Services : null
                }
                BusyIndicator { anchors.centerIn: parent; running: persons.loading; visible: running }
                AppText {
                    objectName: "deliveryPersonsEmpty"
                    anchors.centerIn: parent
                    visible: !persons.loading && persons.drivers.length === 0
                    text: persons.errorText !== "" ? persons.errorText : "No delivery persons added yet."
                    color: Theme.textSecondary
                }
                GridView {
                    id: people
                    anchors.fill: parent
                    anchors.margins: 20
                    visible: !persons.loading
                    cellWidth: Math.min(285, width)
                    cellHeight: 200
                    model: persons.drivers
                    delegate: Rectangle {
                        required property var modelData
                        required property int index
                        objectName: "deliveryPerson-" + index
                        width: people.cellWidth - 15
                        height: people.cellHeight - 15
                        radius: Theme.radiusCard
                        color: Theme.surface
                        border.color: Theme.border
                        ColumnLayout {
                            anchors.centerIn: parent
                            spacing: Theme.spacingSm
                            StaffAvatar { Layout.alignment: Qt.AlignHCenter; initials: Helpers.nameInitials(modelData.name) }
                            AppText { Layout.alignment: Qt.AlignHCenter; text: modelData.name; size: Theme.fontTitle; font.weight: Font.Bold }
                            AppText { Layout.alignment: Qt.AlignHCenter; text: "\u2706 Phone not on record"; size: Theme.fontSmall; color: Theme.textSecondary }
                            AppText { Layout.alignment: Qt.AlignHCenter; text: "\u27A4 " + modelData.role; size: Theme.fontSmall; color: Theme.textSecondary }
                        }
                    }
                }
            }

            // ---- history ----
            Item {
                ColumnLayout {
                    anchors.fill: parent
                    anchors.margins: Theme.spacingXl
                    spacing: Theme.spacingMd
                    RowLayout {
                        Layout.fillWidth: true
                        AppText { objectName: "deliveryHistoryDate"; text: deliveryBoard.historyDateText; size: Theme.fontTitle; font.weight: Font.DemiBold; Layout.fillWidth: true }
                        GlossyButton { objectName: "deliveryChangeDate"; label: "Change Date"; iconText: "\u25A6"; variant: "secondary"; nominalHeight: Theme.touchTarget; onTriggered: deliveryBoard.pickHistoryDate() }
                    }
                    AppText {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        size: Theme.fontSmall
                        color: Theme.textSecondary
                        text: "Settlement marks are this session's checklist only: they are not recorded payments, and they clear when the open orders reload."
                    }
                    AppText {
                        objectName: "deliveryHistoryEmpty"
                        visible: deliveryBoard.historyCards.length === 0
                        Layout.alignment: Qt.AlignHCenter
                        text: "No delivery history for this date"
                        color: Theme.textSecondary
                    }
                    Rectangle {
                        visible: deliveryBoard.historyCards.length > 0
                        Layout.fillWidth: true
                        implicitHeight: 72
                        radius: Theme.radius
                        color: Theme.surface
                        border.color: Theme.border
                        RowLayout {
                            anchors.fill: parent
                            anchors.margins: Theme.spacingMd
                            Repeater {
                                model: [ { key: "count", label: "Total Orders", tone: Theme.textPrimary },
                                         { key: "total", label: "Total Amount", tone: Theme.textPrimary },
                                         { key: "settled", label: "Checked off (this session)", tone: Theme.success },
                                         { key: "pending", label: "Not checked off", tone: Theme.danger } ]
                                delegate: ColumnLayout {
                                    required property var modelData
                                    Layout.fillWidth: true
                                    AppText { text: modelData.label; size: Theme.fontSmall; color: Theme.textSecondary }
                                    AppText { objectName: "deliveryFigure-" + modelData.key; text: String(deliveryBoard.historyFigures[modelData.key]); font.weight: Font.Bold; color: modelData.tone }
                                }
                            }
                        }
                    }
                    GridView {
                        id: history
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        clip: true
                        cellWidth: Math.min(315, width)
                        cellHeight: 215
                        model: deliveryBoard.historyCards
                        delegate: Rectangle {
                            required property var modelData
                            objectName: "historyCard-" + modelData.id
                            width: history.cellWidth - 15
                            height: history.cellHeight - 15
                            radius: Theme.radiusCard
                            color: Theme.surface
                            border.color: Theme.border
                            ColumnLayout {
                                anchors.fill: parent
                                anchors.margins: Theme.spacingMd
                                RowLayout {
                                    Layout.fillWidth: true
                                    AppText { text: modelData.number; font.weight: Font.Bold; Layout.fillWidth: true }
                                    AppText { text: modelData.time; color: Theme.textSecondary }
                                }
                                Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }
                                AppText { text: "\u263A " + modelData.driver; color: modelData.hasDriver ? Theme.textPrimary : Theme.danger }
                                RowLayout {
                                    AppText { text: "Amount:"; color: Theme.textSecondary }
                                    CurrencyText { amount: modelData.total; size: Theme.fontBody }
                                }
                                Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }
                                Button {
                                    objectName: "settle-" + modelData.id
                                    Layout.fillWidth: true
                                    text: modelData.settled ? "\u2713 Checked off (this session)" : "\u25F7 Not checked off"
                                    palette.buttonText: modelData.settled ? Theme.success : Theme.warningStrong
                                    background: Rectangle {
                                        radius: Theme.radius
                                        color: modelData.settled ? Theme.successFill : Theme.warningFill
                                        border.color: modelData.settled ? Theme.success : Theme.warning
                                    }
                                    onClicked: deliveryBoard.toggleSettled(modelData.id)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
