import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Ravelto.Core

// "Assign table": floors as tabs, status filters, and the floor's tables.
// Closes with the tapped table (its map), or "clear" for "Remove table".
DialogFrame {
    id: dialog
    objectName: "tablePicker"
    property string selectedId: ""
    width: Math.min(760, parent ? parent.width - 32 : 760)
    height: Math.min(640, parent ? parent.height - 32 : 640)
    TablePickerController { id: ctl; currentTableId: dialog.selectedId; services: Services }
    contentItem: ColumnLayout {
        spacing: 10
        RowLayout {
            Layout.fillWidth: true
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                // Filling texts let the column, and so the close button, reach the right edge.
                TitleText { text: "Assign table"; size: Theme.fontHeadline; Layout.fillWidth: true }
                AppText { text: "Dine-in order"; color: Theme.textSecondary; Layout.fillWidth: true }
            }
            ToolButton { text: "\u2715"; onClicked: dialog.finish(undefined) }
        }
        AppText {
            visible: ctl.floors.length === 0
            text: "No floors or tables yet. Add them in Table Management."
            color: Theme.textSecondary
        }
        ScrollView {
            visible: ctl.floors.length > 0
            Layout.fillWidth: true
            Layout.preferredHeight: 52
            Row {
                spacing: 6
                Repeater {
                    model: ctl.floors
                    delegate: AbstractButton {
                        required property var modelData
                        objectName: "floor-" + modelData.id
                        implicitHeight: Math.max(44, tabColumn.implicitHeight + topPadding + bottomPadding)
                        implicitWidth: tabColumn.implicitWidth + leftPadding + rightPadding
                        leftPadding: Theme.spacingMd
                        rightPadding: Theme.spacingMd
                        topPadding: Theme.spacingXs
                        bottomPadding: Theme.spacingXs
                        background: Rectangle { radius: Theme.radiusControl; color: modelData.selected ? Theme.surface : Theme.surfaceTinted; border.color: modelData.selected ? Theme.border : "transparent" }
                        contentItem: Column {
                            id: tabColumn
                            Label { text: modelData.name; textFormat: Text.PlainText; color: modelData.selected ? Theme.brand : Theme.textSecondary; font.weight: Font.DemiBold }
                            Label { text: modelData.free; color: Theme.tableAvailable; font.pixelSize: Theme.fontCaption }
                        }
                        onClicked: ctl.selectFloor(modelData.id)
                    }
                }
            }
        }
        Flow {
            visible: ctl.floors.length > 0
            Layout.fillWidth: true
            spacing: 6
            Repeater {
                model: ctl.filters
                delegate: AbstractButton {
                    required property var modelData
                    implicitHeight: 44
                    implicitWidth: Math.max(44, chipRow.implicitWidth + leftPadding + rightPadding)
                    leftPadding: Theme.spacingMd
                    rightPadding: Theme.spacingMd
                    background: Rectangle { radius: 22; color: modelData.selected ? Theme.brand : Theme.surface; border.color: modelData.selected ? Theme.brand : Theme.border }
                    contentItem: Row {
                        id: chipRow
                        spacing: 6
                        Rectangle { width: 8; height: 8; radius: Theme.radiusXs; color: modelData.color; anchors.verticalCenter: parent.verticalCenter }
                        Label { text: modelData.label; color: modelData.selected ? Theme.onBrand : Theme.textPrimary; anchors.verticalCenter: parent.verticalCenter }
                    }
                    onClicked: ctl.setFilter(modelData.status)
                }
            }
        }
        Rectangle {
            visible: ctl.floors.length > 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: Theme.rowStripe
            radius: Theme.radiusControl
            AppText { anchors.centerIn: parent; visible: ctl.tables.length === 0; text: "No tables here."; color: Theme.textSecondary }
            GridView {
                id: grid
                anchors.fill: parent
                anchors.margins: Theme.spacingSm
                clip: true
                readonly property int columns: Math.max(2, Math.floor(width / 190))
                cellWidth: width / columns
                cellHeight: 164
                model: ctl.tables
                delegate: Item {
                    required property var modelData
                    width: grid.cellWidth
                    height: grid.cellHeight
                    AbstractButton {
                        objectName: "table-" + modelData.id
                        anchors.fill: parent
                        anchors.margins: Theme.spacingXs
                        background: Rectangle {
                            radius: Theme.radius
                            color: modelData.status === 0 ? Theme.surface : Qt.lighter(modelData.color, 1.85)
                            border.color: modelData.current ? Theme.brand : Qt.lighter(modelData.color, 1.3)
                            border.width: modelData.current ? 2 : 1
                        }
                        contentItem: ColumnLayout {
                            RowLayout {
                                Label { text: modelData.number; textFormat: Text.PlainText; font.pixelSize: Theme.fontHeadline; font.weight: Font.Bold; elide: Text.ElideRight; Layout.fillWidth: true }
                                Label { text: modelData.capacity + " seats"; color: Theme.textSecondary }
                            }
                            Item { Layout.fillHeight: true }
                            RowLayout {
                                Rectangle { width: 8; height: 8; radius: Theme.radiusXs; color: modelData.color }
                                Label { text: modelData.statusLabel; color: Qt.darker(modelData.color, 1.4) }
                            }
                            Label { text: modelData.orderLine; color: Theme.textSecondary; font.pixelSize: Theme.fontSmall }
                        }
                        padding: 10
                        onClicked: dialog.finish(ctl.tableMap(modelData.id))
                    }
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            AppText { text: "Tap a table to assign it."; color: Theme.textSecondary; Layout.fillWidth: true }
            CancelButton {
                visible: dialog.selectedId !== ""
                objectName: "removeTable"
                label: "Remove table"
                foregroundColor: Theme.danger
                onTriggered: dialog.finish("clear")
            }
        }
    }
}
