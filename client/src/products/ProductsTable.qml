import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The list view of the products page: a header with the select-all box and
// one row per visible product: its box, picture, name and sizes, category,
// price (changed in place on a single-price product), stock and the
// on-billing switch. Rows are made as they scroll into view.
Rectangle {
    id: table
    objectName: "productsTable"
    property var controller: null
    readonly property bool wide: width >= 720
    readonly property bool showStock: !controller.eatery
    radius: 16
    color: Theme.surface
    border.color: Theme.border
    clip: true

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 1
        spacing: 0
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            color: Theme.surfaceMuted
            radius: 16
            RowLayout {
                anchors.fill: parent
                anchors.rightMargin: 16
                spacing: 0
                CheckBox {
                    objectName: "selectAllBox"
                    Layout.preferredWidth: 48
                    tristate: true
                    enabled: table.controller.rows.count > 0
                    checkState: table.controller.headerCheckState === 2 ? Qt.Checked
                              : table.controller.headerCheckState === 1 ? Qt.PartiallyChecked : Qt.Unchecked
                    nextCheckState: function() { return checkState === Qt.Checked ? Qt.Unchecked : Qt.Checked }
                    onClicked: {
                        table.controller.toggleAll(table.controller.headerCheckState !== 2)
                        checkState = Qt.binding(() => table.controller.headerCheckState === 2 ? Qt.Checked
                                                    : table.controller.headerCheckState === 1 ? Qt.PartiallyChecked : Qt.Unchecked)
                    }
                }
                HeaderLabel { text: "Product"; Layout.fillWidth: true; Layout.preferredWidth: 5 }
                HeaderLabel { text: "Category"; visible: table.wide; Layout.fillWidth: true; Layout.preferredWidth: 3 }
                HeaderLabel { text: "Price"; Layout.preferredWidth: 140; horizontalAlignment: Text.AlignRight }
                Item { visible: table.showStock; Layout.preferredWidth: 20 }
                HeaderLabel { text: "Stock"; visible: table.showStock; Layout.preferredWidth: 170 }
                HeaderLabel { text: "On billing"; Layout.preferredWidth: 110; horizontalAlignment: Text.AlignRight }
            }
        }
        ListView {
            id: list
            objectName: "productsList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: table.controller.rows
            footer: Item { width: 1; height: table.controller.selectionCount > 0 ? 88 : 0 }
            // A long list shows where it is and is dragged by its bar, as a mouse user expects.
            ScrollBar.vertical: ScrollBar { objectName: "productsScrollBar"; policy: ScrollBar.AlwaysOn; minimumSize: 0.06 }
            delegate: Rectangle {
                id: row
                required property var model
                required property int index
                objectName: "productRow-" + model.name
                width: list.width
                height: 68
                color: model.selected ? Theme.brandWash : (hover.hovered ? Theme.surfaceMuted : Theme.surface)
                HoverHandler { id: hover }
                TapHandler { onTapped: table.controller.openProduct(row.model.id) }
                Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.divider }
                RowLayout {
                    anchors.fill: parent
                    anchors.rightMargin: 16
                    spacing: 0
                    CheckBox {
                        objectName: "rowSelect-" + row.model.name
                        Layout.preferredWidth: 48
                        checked: row.model.selected
                        onClicked: {
                            table.controller.toggle(row.model.id, checked)
                            checked = Qt.binding(() => row.model.selected)
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 5
                        spacing: 14
                        Rectangle {
                            Layout.preferredWidth: 46; Layout.preferredHeight: 46; radius: 12
                            color: row.model.tintBackground
                            opacity: row.model.hidden ? 0.5 : 1
                            clip: true
                            Label { anchors.centerIn: parent; visible: !thumb.visible; text: row.model.initials; font.weight: Font.Bold; color: row.model.tintForeground }
                            Image { id: thumb; anchors.fill: parent; source: row.model.imageUrl; visible: status === Image.Ready; fillMode: Image.PreserveAspectCrop; asynchronous: true; sourceSize.width: 92 }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label { text: row.model.name; elide: Text.ElideRight; Layout.fillWidth: true; font.pixelSize: Theme.fontBody; font.weight: Font.DemiBold; color: row.model.hidden ? Theme.textMuted : Theme.textPrimary }
                            Flow {
                                Layout.fillWidth: true
                                spacing: 6
                                Label { text: row.model.sizesText; font.pixelSize: Theme.fontCaption; color: Theme.textSecondary }
                                Rectangle {
                                    visible: row.model.hidden
                                    width: hiddenLabel.implicitWidth + 16; height: hiddenLabel.implicitHeight + 4; radius: 6
                                    color: Theme.warningFill
                                    Label { id: hiddenLabel; anchors.centerIn: parent; text: "Hidden from billing"; font.pixelSize: Theme.fontMicro; font.weight: Font.DemiBold; color: Theme.warningText }
                                }
                            }
                        }
                    }
                    RowLayout {
                        visible: table.wide
                        Layout.fillWidth: true
                        Layout.preferredWidth: 3
                        spacing: 10
                        Rectangle { visible: row.model.categoryName !== ""; width: 8; height: 8; radius: 4; color: row.model.categoryColor }
                        Label { text: row.model.categoryName !== "" ? row.model.categoryName : "\u2014"; elide: Text.ElideRight; Layout.fillWidth: true; color: row.model.categoryName !== "" ? Theme.textPrimary : Theme.textMuted; font.pixelSize: Theme.fontLabel }
                    }
                    PriceCell {
                        Layout.preferredWidth: 140
                        Layout.preferredHeight: 48
                        controller: table.controller
                        row: row.model
                    }
                    Item { visible: table.showStock; Layout.preferredWidth: 20 }
                    Item {
                        visible: table.showStock
                        Layout.preferredWidth: 170
                        Layout.preferredHeight: 30
                        StockPill { anchors.verticalCenter: parent.verticalCenter; label: row.model.stockLabel; kind: row.model.stockKind }
                    }
                    Item {
                        Layout.preferredWidth: 110
                        Layout.preferredHeight: 48
                        Switch {
                            objectName: "billingSwitch-" + row.model.name
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            checked: !row.model.hidden
                            enabled: table.controller.canUpdate
                            // The list shows the change at once and puts it back when the server refuses.
                            onToggled: {
                                table.controller.setOnBilling(row.model.id, checked)
                                checked = Qt.binding(() => !row.model.hidden)
                            }
                        }
                    }
                }
            }
        }
    }

    component HeaderLabel: Label {
        font.pixelSize: Theme.fontCaption
        font.weight: Font.Bold
        font.letterSpacing: 0.8
        font.capitalization: Font.AllUppercase
        color: Theme.textMuted
    }
}
