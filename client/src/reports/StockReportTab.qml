import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The Stock tab: the server's reorder report with its five summary tiles and
// a table of tracked variants under a filter and a search.
Flickable {
    id: tab
    objectName: "stockReportTab"
    property alias controller: ctl
    clip: true
    contentWidth: width
    contentHeight: column.implicitHeight + 40
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { objectName: "stockScroll" }

    StockReportController {
        id: ctl
        services: Services
    }
    Component.onCompleted: ctl.start()

    readonly property real inner: width - 40
    readonly property int tileColumns: inner >= 1000 ? 5 : (inner >= 600 ? 3 : 2)
    readonly property var shares: [5, 2, 2, 2, 2, 2, 3]
    readonly property real rowHeight: 56
    function tileColour(name) {
        switch (name) {
        case "brand": return Theme.brand
        case "warning": return Theme.warning
        case "danger": return Theme.danger
        case "chart2": return Theme.chart2
        default: return Theme.neutral
        }
    }

    ColumnLayout {
        id: column
        x: 20
        y: 20
        width: tab.inner
        spacing: 16

        Flow {
            Layout.fillWidth: true
            spacing: 12
            Label {
                height: 48
                verticalAlignment: Text.AlignVCenter
                text: "Sales from the last"
                color: Theme.textSecondary
            }
            AppComboBox {
                objectName: "stockWindow"
                width: 140
                implicitHeight: 48
                model: ctl.windows
                displayText: ctl.days + " days"
                currentIndex: ctl.windows.indexOf(ctl.days)
                delegate: ItemDelegate {
                    required property var modelData
                    objectName: "stockWindow-" + modelData
                    width: ListView.view ? ListView.view.width : 220
                    height: 44
                    text: modelData + " days"
                }
                onActivated: (index) => ctl.chooseWindow(ctl.windows[index])
            }
            ToolButton {
                objectName: "stockRefresh"
                implicitWidth: 48
                implicitHeight: 48
                text: "\u21BB"
                font.pixelSize: Theme.fontTitle
                ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs; ToolTip.visible: hovered
                ToolTip.text: "Refresh"
                onClicked: ctl.reload()
            }
        }

        ReportLoadState {
            objectName: "stockLoad"
            Layout.fillWidth: true
            loadState: ctl.state
            errorText: ctl.errorText
            onRetry: ctl.reload()
        }

        Flow {
            objectName: "stockTiles"
            visible: ctl.state === "ready"
            Layout.fillWidth: true
            spacing: 12
            Repeater {
                model: ctl.tiles
                delegate: Rectangle {
                    required property var modelData
                    required property int index
                    objectName: "stockTile-" + index
                    width: (column.width - 12 * (tab.tileColumns - 1)) / tab.tileColumns
                    height: 88
                    radius: Theme.radius
                    color: Theme.surface
                    border.color: Theme.border
                    ColumnLayout {
                        anchors.fill: parent
                        anchors.margins: 12
                        spacing: 4
                        RowLayout {
                            spacing: 6
                            Rectangle { implicitWidth: 10; implicitHeight: 10; radius: 5; color: tab.tileColour(modelData.colour) }
                            Label { text: modelData.label; color: Theme.textSecondary; elide: Text.ElideRight; Layout.fillWidth: true; maximumLineCount: 1 }
                        }
                        Item {
                            Layout.fillWidth: true
                            implicitHeight: 32
                            Label {
                                visible: !modelData.money
                                width: parent.width
                                text: modelData.valueText
                                font.pixelSize: Theme.fontHeadline
                                font.weight: Font.Black
                                fontSizeMode: Text.HorizontalFit
                                color: Theme.textPrimary
                            }
                            CurrencyText {
                                visible: modelData.money
                                amount: modelData.value
                                size: Theme.fontHeadline
                                fontWeight: Font.Black
                                scale: Math.min(1, parent.width / Math.max(1, implicitWidth))
                                transformOrigin: Item.Left
                            }
                        }
                    }
                }
            }
        }

        Rectangle {
            id: stockTable
            objectName: "stockTable"
            visible: ctl.state === "ready"
            Layout.fillWidth: true
            implicitHeight: tableColumn.implicitHeight + 24
            radius: Theme.radiusCard
            color: Theme.surface
            border.color: Theme.border
            ColumnLayout {
                id: tableColumn
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 8
                Flow {
                    Layout.fillWidth: true
                    spacing: 8
                    Repeater {
                        model: ctl.filters
                        delegate: AbstractButton {
                            id: chip
                            required property var modelData
                            objectName: "stock-filter-" + modelData.name
                            readonly property bool selected: ctl.filter === modelData.value
                            implicitHeight: 44
                            implicitWidth: chipText.implicitWidth + 28
                            background: Rectangle { radius: 22; color: chip.selected ? Theme.brandWash : Theme.surface; border.color: chip.selected ? Theme.brand : Theme.border }
                            contentItem: Label { id: chipText; text: chip.modelData.caption; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter; color: chip.selected ? Theme.brand : Theme.textSecondary; font.weight: chip.selected ? Font.DemiBold : Font.Normal }
                            onClicked: ctl.filter = modelData.value
                        }
                    }
                    TextField {
                        id: stockSearch
                        objectName: "stock-search"
                        // As wide as its hint, so the hint is read whole.
                        width: Math.max(260, Math.ceil(searchHint.advanceWidth(placeholderText)) + leftPadding + rightPadding + 4)
                        FontMetrics { id: searchHint; font: stockSearch.font }
                        implicitHeight: 44
                        placeholderText: "Search product, category or vendor"
                        leftPadding: 32
                        text: ctl.search
                        onTextEdited: ctl.search = text
                        Label { x: 10; anchors.verticalCenter: parent.verticalCenter; text: "\u2315"; color: Theme.textSecondary }
                    }
                }
                Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }
                Label {
                    objectName: "stockEmpty"
                    visible: ctl.rowCount === 0
                    text: ctl.emptyText
                    color: Theme.textSecondary
                    Layout.alignment: Qt.AlignHCenter
                    topPadding: 32
                    bottomPadding: 32
                }
                ScrollView {
                    id: tableScroll
                    visible: ctl.rowCount > 0
                    Layout.fillWidth: true
                    implicitHeight: rowsBox.height + (contentWidth > width ? 14 : 0)
                    contentWidth: Math.max(1000, width)
                    contentHeight: rowsBox.height
                    ScrollBar.vertical.policy: ScrollBar.AlwaysOff
                    clip: true
                    Item {
                        id: rowsBox
                        width: tableScroll.contentWidth
                        height: 40 + rowsArea.height
                        // The header row.
                        Rectangle {
                            width: parent.width
                            height: 40
                            color: Theme.surfaceTinted
                            Row {
                                anchors.fill: parent
                                Repeater {
                                    model: ["Product", "Stock", ctl.soldHeader, "Per day", "Days left", "Reorder", "Last purchase"]
                                    delegate: Label {
                                        required property var modelData
                                        required property int index
                                        objectName: index === 2 ? "stockSoldHeader" : ""
                                        width: rowsBox.width * tab.shares[index] / 18
                                        height: 40
                                        leftPadding: 8
                                        rightPadding: 8
                                        verticalAlignment: Text.AlignVCenter
                                        horizontalAlignment: index === 0 ? Text.AlignLeft : Text.AlignRight
                                        text: modelData
                                        font.weight: Font.DemiBold
                                        color: Theme.textSecondary
                                        elide: Text.ElideRight
                                    }
                                }
                            }
                        }
                        // The rows, as tall as all of them, with items only for the rows the
                        // page shows and two either side: a catalogue holds thousands of
                        // variants, and an item per row took seconds to make. Each item keeps
                        // its slot (its row modulo the number of slots), so scrolling by a row
                        // moves the one item that left the screen to the row that came on.
                        Item {
                            id: rowsArea
                            y: 40
                            width: parent.width
                            height: ctl.rowCount * tab.rowHeight
                            // Where the rows start in the page (every step of the way is a
                            // position that notifies, so this follows any layout change above).
                            readonly property real topInPage: column.y + stockTable.y + tableColumn.y + tableScroll.y + y
                            readonly property int slots: Math.min(ctl.rowCount, Math.ceil(tab.height / tab.rowHeight) + 4)
                            readonly property int first: Math.max(0, Math.min(ctl.rowCount - slots,
                                Math.floor((tab.contentY - topInPage) / tab.rowHeight) - 2))
                            Repeater {
                                model: rowsArea.slots
                                delegate: Rectangle {
                                    id: stockRow
                                    required property int index
                                    readonly property int row: rowsArea.first + ((index - rowsArea.first) % rowsArea.slots + rowsArea.slots) % rowsArea.slots
                                    // Read again when the rows change (a load, the filter, the search).
                                    readonly property var modelData: { ctl.rowCount; return ctl.rowAt(row) }
                                    objectName: "stock-row-" + modelData.variantId
                                    y: row * tab.rowHeight
                                    width: rowsArea.width
                                    height: tab.rowHeight
                                    color: Theme.surface
                                    Rectangle { width: parent.width; height: 1; color: Theme.divider }
                                    function cellWidth(i) { return rowsArea.width * tab.shares[i] / 18 }
                                    Row {
                                        anchors.fill: parent
                                        Column {
                                            width: stockRow.cellWidth(0); leftPadding: 8; rightPadding: 8
                                            anchors.verticalCenter: parent.verticalCenter
                                            Label { width: parent.width - 16; text: stockRow.modelData.name; font.weight: Font.Bold; elide: Text.ElideRight; color: Theme.textPrimary }
                                            Label { width: parent.width - 16; text: stockRow.modelData.category; font.pixelSize: Theme.fontSmall; color: Theme.textSecondary; elide: Text.ElideRight }
                                        }
                                        Column {
                                            width: stockRow.cellWidth(1); rightPadding: 8
                                            anchors.verticalCenter: parent.verticalCenter
                                            Label {
                                                objectName: "stockValue-" + stockRow.modelData.variantId
                                                width: parent.width - 8; horizontalAlignment: Text.AlignRight
                                                text: stockRow.modelData.stockText; font.weight: Font.Bold
                                                color: stockRow.modelData.status === "out" ? Theme.danger : (stockRow.modelData.status === "low" ? Theme.warning : Theme.textPrimary)
                                            }
                                            Label { visible: stockRow.modelData.alert !== ""; width: parent.width - 8; horizontalAlignment: Text.AlignRight; text: stockRow.modelData.alert; font.pixelSize: Theme.fontSmall; color: Theme.textSecondary }
                                        }
                                        Label { width: stockRow.cellWidth(2); rightPadding: 8; height: parent.height; verticalAlignment: Text.AlignVCenter; horizontalAlignment: Text.AlignRight; text: stockRow.modelData.soldText; color: Theme.textPrimary }
                                        Label { width: stockRow.cellWidth(3); rightPadding: 8; height: parent.height; verticalAlignment: Text.AlignVCenter; horizontalAlignment: Text.AlignRight; text: stockRow.modelData.perDay; color: Theme.textPrimary }
                                        Label {
                                            objectName: "stockDaysLeft-" + stockRow.modelData.variantId
                                            width: stockRow.cellWidth(4); rightPadding: 8; height: parent.height; verticalAlignment: Text.AlignVCenter; horizontalAlignment: Text.AlignRight
                                            text: stockRow.modelData.daysLeft
                                            color: stockRow.modelData.daysLeftShort ? Theme.warning : Theme.textPrimary
                                        }
                                        Item {
                                            width: stockRow.cellWidth(5); height: parent.height
                                            Column {
                                                anchors.right: parent.right; anchors.rightMargin: 8; anchors.verticalCenter: parent.verticalCenter
                                                Label { visible: stockRow.modelData.reorder < 1; anchors.right: parent.right; text: "\u2014"; color: Theme.textSecondary }
                                                Rectangle {
                                                    visible: stockRow.modelData.reorder >= 1
                                                    anchors.right: parent.right
                                                    width: reorderText.implicitWidth + 16; height: 22; radius: 11; color: Theme.brandTint
                                                    Label { id: reorderText; anchors.centerIn: parent; text: stockRow.modelData.reorderText; color: Theme.brand; font.weight: Font.Bold }
                                                }
                                                Label { visible: stockRow.modelData.onOrder !== ""; anchors.right: parent.right; text: stockRow.modelData.onOrder; font.pixelSize: Theme.fontSmall; color: Theme.textSecondary }
                                            }
                                        }
                                        Item {
                                            width: stockRow.cellWidth(6); height: parent.height
                                            Column {
                                                anchors.right: parent.right; anchors.rightMargin: 8; anchors.verticalCenter: parent.verticalCenter
                                                width: parent.width - 16
                                                Label { visible: !stockRow.modelData.hasPurchase; anchors.right: parent.right; text: "\u2014"; color: Theme.textSecondary }
                                                CurrencyText { visible: stockRow.modelData.hasPurchase; anchors.right: parent.right; amount: stockRow.modelData.purchaseCost; size: Theme.fontBody; symbolSize: 11 }
                                                Label { visible: stockRow.modelData.hasPurchase && stockRow.modelData.purchaseNote !== ""; width: parent.width; horizontalAlignment: Text.AlignRight; text: stockRow.modelData.purchaseNote; font.pixelSize: Theme.fontSmall; color: Theme.textSecondary; elide: Text.ElideRight }
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
