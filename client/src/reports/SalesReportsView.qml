import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The printable reports page in one of its forms (0 all, 1 overview, 2
// printable): the header, the sales cards, the report tiles with their
// preview, and the daily and monthly charts beside the range's orders.
Flickable {
    id: view
    objectName: "salesReportsView"
    property int section: 0
    property alias controller: ctl
    clip: true
    contentWidth: width
    contentHeight: Math.max(height + 1, column.implicitHeight + 48)
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { }

    SalesReportsController {
        id: ctl
        services: Services
        section: view.section
    }

    readonly property real inner: width - 48
    FontMetrics { id: tileText; font.family: Theme.fontFamily; font.pixelSize: Theme.fontBody }
    readonly property int tileColumns: inner > 900 ? 3 : (inner > 600 ? 2 : 1)

    component SummaryCard: Rectangle {
        id: card
        property string title
        property var amount
        property string icon
        property color tint
        // As wide as a year's total needs, a quarter of the row at least.
        width: Math.max(220, (view.inner - 48) / 4, cardRow.implicitWidth + 28)
        height: 84
        radius: Theme.radius
        color: Theme.surface
        border.color: Theme.border
        RowLayout {
            id: cardRow
            anchors.fill: parent
            anchors.margins: 14
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                Label { objectName: card.objectName + "-title"; text: card.title; color: Theme.textSecondary; elide: Text.ElideRight; Layout.fillWidth: true }
                CurrencyText { objectName: card.objectName + "-amount"; amount: card.amount; size: Theme.fontTitleLarge; fontWeight: Font.Bold }
            }
            Rectangle {
                implicitWidth: 40; implicitHeight: 40; radius: 10
                color: Qt.rgba(card.tint.r, card.tint.g, card.tint.b, 0.12)
                Label { anchors.centerIn: parent; text: card.icon; color: card.tint; font.pixelSize: Theme.fontTitle }
            }
        }
    }

    ColumnLayout {
        id: column
        x: 24
        y: 24
        width: view.inner
        spacing: 20

        // ---- locked ----
        ColumnLayout {
            objectName: "reportsLocked"
            visible: ctl.locked
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 80
            spacing: 8
            Label { text: "\u25C9"; font.pixelSize: Theme.fontGlyph; color: Theme.textDisabled; Layout.alignment: Qt.AlignHCenter }
            Label { text: "Reports Locked"; font.pixelSize: Theme.fontTitle; font.weight: Font.Bold; color: Theme.textPrimary; Layout.alignment: Qt.AlignHCenter }
            Label { text: "This staff account does not have access to sales reports."; color: Theme.textSecondary; Layout.alignment: Qt.AlignHCenter }
        }

        // ---- header: the printable date bar ----
        RowLayout {
            visible: !ctl.locked && view.section === 2
            Layout.fillWidth: true
            spacing: 12
            Label { text: "\u25A6"; font.pixelSize: Theme.fontTitle; color: Theme.brand }
            Label {
                objectName: "printableDateText"
                Layout.fillWidth: true
                elide: Text.ElideRight
                textFormat: Text.StyledText
                text: "Reports for <b>" + ctl.selectedDateText + "</b>  \u00B7  " + ctl.scopeLabel
                color: Theme.textPrimary
                font.pixelSize: Theme.fontLead
            }
            GlossyButton {
                objectName: "changeDateButton"
                variant: "secondary"
                backgroundColor: Theme.surface
                foregroundColor: Theme.brand
                iconText: "\u25A6"
                label: "Change date"
                nominalHeight: 46
                onTriggered: ctl.selectDate()
            }
        }

        // ---- header: the overview ----
        RowLayout {
            visible: !ctl.locked && view.section !== 2
            Layout.fillWidth: true
            spacing: 12
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label { text: "Sales Overview"; font.pixelSize: Theme.fontTitleLarge; font.weight: Font.Bold; color: Theme.textPrimary }
                Label { objectName: "overviewRangeText"; text: ctl.longRangeLabel + " \u2022 " + ctl.scopeLabel; color: Theme.textSecondary; elide: Text.ElideRight; Layout.fillWidth: true }
            }
            GlossyButton {
                objectName: "selectRangeButton"
                variant: "outline"
                backgroundColor: Theme.surface
                foregroundColor: Theme.brand
                iconText: "\u25A6"
                label: ctl.shortRangeLabel
                nominalHeight: 46
                onTriggered: ctl.selectRange()
            }
        }

        // ---- sales cards ----
        Flow {
            visible: !ctl.locked && ctl.chartsShown
            Layout.fillWidth: true
            spacing: 16
            SummaryCard {
                objectName: "salesCard"
                title: "Sales (" + ctl.shortRangeLabel + ")"
                amount: ctl.dayTotal
                icon: "\u25A3"
                tint: Theme.info
            }
            SummaryCard {
                objectName: "averageCard"
                visible: !ctl.singleDay
                title: "Daily Average"
                amount: ctl.dailyAverage
                icon: "\u2197"
                tint: Theme.warning
            }
        }
        // Where these figures come from, and why there are none when the orders could not be read.
        Label {
            objectName: "localFiguresNote"
            visible: !ctl.locked && ctl.chartsShown && ctl.figuresError === ""
            text: "Summed from the range's completed orders."
            color: Theme.textSecondary
            font.pixelSize: Theme.fontSmall
        }
        ReportLoadState {
            objectName: "figuresLoad"
            visible: !ctl.locked && ctl.chartsShown && ctl.figuresError !== ""
            Layout.fillWidth: true
            loadState: "error"
            errorText: ctl.figuresError
            onRetry: ctl.reloadFigures()
        }

        // ---- report tiles ----
        Rectangle {
            objectName: "printableReportsPanel"
            visible: !ctl.locked && ctl.tilesShown
            Layout.fillWidth: true
            implicitHeight: tilesColumn.implicitHeight + (view.section === 2 ? 0 : 32)
            radius: Theme.radiusCard
            color: view.section === 2 ? "transparent" : Theme.surface
            border.color: view.section === 2 ? "transparent" : Theme.border
            ColumnLayout {
                id: tilesColumn
                x: view.section === 2 ? 0 : 16
                y: view.section === 2 ? 0 : 16
                width: parent.width - 2 * x
                spacing: 12
                Label { visible: view.section !== 2; text: "Printable Reports"; font.pixelSize: Theme.fontSubtitle; font.weight: Font.Bold; color: Theme.textPrimary }
                Label { visible: view.section !== 2; text: "Preview each report in a dialog before sending it to the printer."; color: Theme.textSecondary; wrapMode: Text.Wrap; Layout.fillWidth: true }
                GridLayout {
                    Layout.fillWidth: true
                    columns: view.tileColumns
                    columnSpacing: 12
                    rowSpacing: 12
                    Repeater {
                        model: ctl.tiles
                        delegate: AbstractButton {
                            id: tile
                            required property var modelData
                            objectName: "reportTile-" + modelData.id
                            readonly property bool busy: ctl.loadingReportId === modelData.id
                            enabled: !busy
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            Layout.preferredWidth: (tilesColumn.width - 12 * (view.tileColumns - 1)) / view.tileColumns
                            padding: 16
                            implicitHeight: tileColumn.implicitHeight + topPadding + bottomPadding
                            background: Rectangle { radius: Theme.radius; color: Theme.surface; border.color: Theme.border }
                            onClicked: ctl.openPreview(modelData.id)
                            contentItem: ColumnLayout {
                                id: tileColumn
                                spacing: 8
                                RowLayout {
                                    spacing: 10
                                    Rectangle {
                                        implicitWidth: 40; implicitHeight: 40; radius: 10; color: Theme.brandTint
                                        Label { anchors.centerIn: parent; text: tile.modelData.icon; color: Theme.brand; font.pixelSize: Theme.fontTitle }
                                    }
                                    Label { objectName: "reportTileTitle-" + tile.modelData.id; text: tile.modelData.title; font.weight: Font.Bold; font.pixelSize: Theme.fontLead; color: Theme.textPrimary; Layout.fillWidth: true; elide: Text.ElideRight }
                                }
                                // Two lines always, so every tile is as tall as the others.
                                Label {
                                    objectName: "reportTileDescription-" + tile.modelData.id
                                    text: tile.modelData.description
                                    font.family: Theme.fontFamily
                                    font.pixelSize: Theme.fontBody
                                    color: Theme.textSecondary
                                    wrapMode: Text.Wrap
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                    verticalAlignment: Text.AlignTop
                                    Layout.fillWidth: true
                                    Layout.minimumHeight: 2 * Math.ceil(tileText.lineSpacing)
                                }
                                Item { Layout.fillHeight: true }
                                GlossyButton {
                                    objectName: "previewButton-" + tile.modelData.id
                                    Layout.alignment: Qt.AlignRight
                                    variant: "secondary"
                                    backgroundColor: Theme.surface
                                    foregroundColor: Theme.brand
                                    iconText: "\u25CE"
                                    label: "Preview"
                                    nominalHeight: Theme.touchTarget
                                    loading: tile.busy
                                    enabled: !tile.busy
                                    onTriggered: ctl.openPreview(tile.modelData.id)
                                }
                            }
                        }
                    }
                }
            }
        }

        // ---- charts and orders ----
        RowLayout {
            visible: !ctl.locked && ctl.chartsShown
            Layout.fillWidth: true
            spacing: 24
            ColumnLayout {
                Layout.fillWidth: true
                Layout.preferredWidth: 3
                Layout.alignment: Qt.AlignTop
                spacing: 24
                ReportPanel {
                    objectName: "salesTrendPanel"
                    visible: ctl.daily
                    Layout.fillWidth: true
                    title: "Sales Trend"
                    subtitle: (ctl.overall ? "Overall daily sales for " : "Your daily sales for ") + ctl.longRangeLabel
                    Chart {
                        objectName: "dailySalesChart"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 300
                        kind: Chart.Line
                        series: [{ values: ctl.dailyValues, color: Theme.info }]
                        labels: ctl.dailyLabels
                        labelStep: ctl.dailyLabelStep
                        tooltips: ctl.dailyTooltips
                        valueFormat: Chart.Money
                        currencyMultiplier: ctl.multiplier
                        lineWidth: 3
                        dotsUpTo: 1000
                        leftAxisWidth: 60
                        bottomAxisHeight: 22
                        emptyWhenZero: false
                    }
                }
                ReportPanel {
                    objectName: "monthlyComparisonPanel"
                    visible: ctl.monthly
                    Layout.fillWidth: true
                    title: "Monthly Comparison"
                    subtitle: ctl.overall ? "Selected month vs previous month" : "Your selected month vs previous month"
                    Chart {
                        objectName: "monthlyChart"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 300
                        kind: Chart.Bar
                        series: [{ values: ctl.thisMonth, color: Theme.info, name: "This month" },
                                 { values: ctl.lastMonth, color: Theme.successStrong, name: "Last month" }]
                        labels: ["Week 1", "Week 2", "Week 3", "Week 4"]
                        labelStep: 1
                        tooltips: ctl.monthlyTooltips
                        valueFormat: Chart.Money
                        currencyMultiplier: ctl.multiplier
                        yMax: ctl.monthlyMaxY
                        yStep: ctl.monthlyInterval
                        barWidth: 10
                        barSpacing: 6
                        barRadius: 4
                        leftAxisWidth: 60
                        bottomAxisHeight: 22
                        emptyWhenZero: false
                    }
                }
            }
            Rectangle {
                objectName: "ordersCard"
                visible: ctl.daily
                Layout.fillWidth: true
                Layout.preferredWidth: 2
                Layout.alignment: Qt.AlignTop
                implicitHeight: ordersColumn.implicitHeight + 32
                radius: Theme.radiusCard
                color: Theme.surface
                border.color: Theme.border
                ColumnLayout {
                    id: ordersColumn
                    x: 16
                    y: 16
                    width: parent.width - 32
                    spacing: 8
                    Label { objectName: "ordersTitle"; text: ctl.singleDay ? "Transactions for Selected Day" : "Transactions for Selected Dates"; font.pixelSize: Theme.fontSubtitle; font.weight: Font.Bold; color: Theme.textPrimary; Layout.fillWidth: true; elide: Text.ElideRight }
                    Label { text: ctl.scopeLabel; color: Theme.textSecondary }
                    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }
                    Label {
                        objectName: "ordersEmpty"
                        visible: ctl.orderCount === 0
                        text: ctl.singleDay ? "No completed orders found for the selected day." : "No completed orders found for the selected dates."
                        color: Theme.textSecondary
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                    // Rows are made only for the part of the list the page shows and a screen
                    // either side, in blocks, each row at the same height: a year's list holds
                    // a million orders, and a row made for each took minutes.
                    Item {
                        id: orderRows
                        readonly property real rowHeight: 48
                        readonly property int block: 25
                        Layout.fillWidth: true
                        visible: ctl.orderCount > 0
                        implicitHeight: Math.max(0, ctl.orderCount * rowHeight - ordersColumn.spacing)
                        // Where the list starts in the page, taken again as the page scrolls, grows or narrows.
                        readonly property real topInPage: {
                            view.contentY; view.contentHeight; view.height; width
                            return mapToItem(view.contentItem, 0, 0).y
                        }
                        // The rows from a screen above the view to a screen below it, both ends in one
                        // binding: ends taken one at a time would, for a moment after a jump, span
                        // everything between the old place and the new one.
                        readonly property var span: {
                            const top = view.contentY - topInPage
                            const from = Math.max(0, Math.floor((top - view.height) / rowHeight / block) * block)
                            const to = Math.min(ctl.orderCount, Math.ceil((top + 2 * view.height) / rowHeight / block) * block)
                            return { first: from, last: Math.max(from, to) }
                        }
                        readonly property int first: span.first
                        readonly property int last: span.last
                        Repeater {
                            // Rows the server has not sent yet come empty, and fill in once their block is in.
                            model: {
                                ctl.figuresSerial; ctl.rowsSerial
                                const span = orderRows.span
                                return span.last > span.first ? ctl.orderRowsBetween(span.first, span.last - span.first) : []
                            }
                            delegate: RowLayout {
                                required property var modelData
                                required property int index
                                readonly property int row: orderRows.first + index
                                objectName: "orderRow-" + row
                                y: row * orderRows.rowHeight
                                width: orderRows.width
                                height: orderRows.rowHeight - ordersColumn.spacing
                                spacing: 10
                                Rectangle {
                                    implicitWidth: 34; implicitHeight: 34; radius: 8; color: Theme.infoFill
                                    Label { anchors.centerIn: parent; text: "\u2261"; color: Theme.info }
                                }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 0
                                    Label { text: modelData.label; font.weight: Font.DemiBold; elide: Text.ElideRight; Layout.fillWidth: true; color: Theme.textPrimary }
                                    Label { text: modelData.time; color: Theme.textSecondary; font.pixelSize: Theme.fontSmall }
                                }
                                ColumnLayout {
                                    visible: !modelData.loading
                                    spacing: 2
                                    CurrencyText { objectName: "orderRowTotal-" + row; Layout.alignment: Qt.AlignRight; amount: modelData.total; size: Theme.fontBody }
                                    Rectangle {
                                        Layout.alignment: Qt.AlignRight
                                        implicitWidth: payText.implicitWidth + 12; implicitHeight: 18; radius: 9
                                        color: modelData.paymentTone === "good" ? Theme.successFill : Theme.warningFill
                                        Label { id: payText; objectName: "orderRowStatus-" + row; anchors.centerIn: parent; text: modelData.paymentStatus; font.pixelSize: Theme.fontCaption; color: modelData.paymentTone === "good" ? Theme.successStrong : Theme.warningStrong }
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
