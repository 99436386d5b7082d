import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The full sales and profit report of one product over a chosen period: the
// figures, how they are worked out, the net sales trend, a row per size, and
// the PDF and Excel downloads. The period controls rest while a download runs.
Flickable {
    id: view
    objectName: "productStatsView"
    property var controller: null
    readonly property var ctl: controller
    clip: true
    contentHeight: column.implicitHeight + 2 * Theme.spacingLg
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    ColumnLayout {
        id: column
        x: Theme.spacingLg
        y: Theme.spacingMd
        width: view.width - 2 * Theme.spacingLg
        spacing: 12

        // ---- controls ----
        Flow {
            Layout.fillWidth: true
            spacing: 12
            AppComboBox {
                id: periodBox
                objectName: "statsPeriod"
                width: 220
                enabled: !view.ctl.busy
                model: view.ctl.periodLabels
                currentIndex: view.ctl.period
                onActivated: (index) => { view.ctl.selectPeriod(index); currentIndex = Qt.binding(() => view.ctl.period) }
                delegate: ItemDelegate {
                    required property int index
                    required property string modelData
                    objectName: "statsPeriodOption-" + index
                    width: periodBox.width
                    text: modelData
                }
            }
            GlossyButton {
                objectName: "statsRefresh"
                enabled: !view.ctl.busy
                variant: "outline"; backgroundColor: Theme.surface; foregroundColor: Theme.textPrimary
                iconText: "\u21BB"; nominalHeight: 40
                ToolTip.visible: hovered; ToolTip.text: "Refresh product statistics"
                onTriggered: view.ctl.load()
            }
            GlossyButton {
                objectName: "statsCustomRange"
                visible: view.ctl.customRangeText !== ""
                enabled: !view.ctl.busy
                variant: "ghost"; backgroundColor: Theme.surface; foregroundColor: Theme.brand
                iconText: "\u25A6"; label: view.ctl.customRangeText; nominalHeight: 40
                onTriggered: view.ctl.selectPeriod(5)
            }
        }

        AppText {
            objectName: "statsNoAccess"
            visible: view.ctl.state === 0
            Layout.alignment: Qt.AlignHCenter
            text: "You do not have permission to view product reports."
            color: Theme.textSecondary
        }
        BusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            running: view.ctl.state === 1; visible: running
            Accessible.name: "Loading product statistics"
        }
        Section {
            visible: view.ctl.state === 2
            title: "Statistics unavailable"
            ColumnLayout {
                width: parent.width
                AppText { text: "Unable to load this product report. Check the POS server connection and try again."; wrapMode: Text.Wrap; Layout.fillWidth: true; color: Theme.textSecondary }
                GlossyButton {
                    objectName: "statsTryAgain"
                    variant: "outline"; backgroundColor: Theme.surface; foregroundColor: Theme.brand
                    iconText: "\u21BB"; label: "Try again"; nominalHeight: 40
                    onTriggered: view.ctl.load()
                }
            }
        }

        // ---- the answer ----
        ColumnLayout {
            Layout.fillWidth: true
            visible: view.ctl.state === 3
            spacing: 12
            AppText { objectName: "statsAnswered"; text: view.ctl.answeredPeriod; color: Theme.textSecondary }
            Section {
                visible: view.ctl.noSales
                title: "No sales in this period"
                AppText { width: parent.width; text: "Choose another period to see sales and profit for this product."; wrapMode: Text.Wrap; color: Theme.textSecondary }
            }
            GridLayout {
                Layout.fillWidth: true
                columns: column.width >= 760 ? 3 : column.width >= 480 ? 2 : 1
                columnSpacing: 12
                rowSpacing: 12
                Repeater {
                    model: view.ctl.tiles
                    delegate: Rectangle {
                        required property var modelData
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.preferredWidth: 1
                        implicitHeight: tileColumn.implicitHeight + 24
                        radius: Theme.radiusLg
                        color: Theme.surface
                        border.color: Theme.border
                        ColumnLayout {
                            id: tileColumn
                            anchors.fill: parent
                            anchors.margins: 12
                            spacing: 2
                            AppText { objectName: "statsTileLabel-" + modelData.key; text: modelData.label; size: Theme.fontSmall; color: Theme.textSecondary }
                            AppText { objectName: "statsTile-" + modelData.key; text: modelData.value; size: 18; font.weight: Font.Bold }
                            AppText { visible: modelData.sub !== ""; text: modelData.sub; size: Theme.fontSmall; color: Theme.textSecondary }
                        }
                    }
                }
            }
            Section {
                title: "Calculation details"
                ColumnLayout {
                    width: parent.width
                    GlossyButton {
                        objectName: "statsDetailsToggle"
                        variant: "ghost"; backgroundColor: Theme.surface; foregroundColor: Theme.brand
                        label: view.ctl.detailsOpen ? "Hide" : "Show"; nominalHeight: 36
                        onTriggered: view.ctl.detailsOpen = !view.ctl.detailsOpen
                    }
                    AppText { objectName: "statsCostNote"; visible: view.ctl.detailsOpen; text: view.ctl.costNote; wrapMode: Text.Wrap; Layout.fillWidth: true }
                    AppText {
                        visible: view.ctl.detailsOpen
                        text: "Completed sales in the selected period, after returns and refunds to date. Sales exclude tax, delivery fees and rounding. Gross profit excludes expenses and modifier costs. Amount-only refunds are shared proportionally across products."
                        wrapMode: Text.Wrap; Layout.fillWidth: true; size: Theme.fontSmall; color: Theme.textSecondary
                    }
                }
            }
            Section {
                visible: view.ctl.trendShown
                title: "Sales trend"
                Chart {
                    objectName: "statsTrendChart"
                    width: parent.width
                    height: 240
                    kind: Chart.Line
                    series: [{ values: view.ctl.trendValues, color: Theme.brand }]
                    labels: view.ctl.trendLabels
                    tooltips: view.ctl.trendTooltips
                    labelStep: view.ctl.trendLabelStep
                    dotsUpTo: 7
                    lineWidth: 2
                    curved: false
                    fillArea: false
                    valueFormat: Chart.Money
                    currencyMultiplier: view.ctl.multiplier
                    leftAxisWidth: 64
                    bottomAxisHeight: 36
                    Accessible.name: view.ctl.trendAccessible
                }
            }
            Section {
                visible: view.ctl.variants.count > 0
                title: "Sales by variant"
                Flickable {
                    id: variantFlick
                    width: parent.width
                    height: variantTable.implicitHeight
                    contentWidth: variantTable.width
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.horizontal: ScrollBar { policy: ScrollBar.AlwaysOn }
                    ColumnLayout {
                        id: variantTable
                        width: Math.max(variantFlick.width, 640)
                        spacing: 0
                        Rectangle {
                            Layout.fillWidth: true
                            implicitHeight: 32
                            color: Theme.surfaceMuted
                            VariantCells { anchors.fill: parent; head: true; cells: ["Variant", "Units sold", "Returned", "Net sales", "Gross profit", "Margin"] }
                        }
                        Repeater {
                            model: view.ctl.variants
                            delegate: Item {
                                required property var model
                                required property int index
                                Layout.fillWidth: true
                                implicitHeight: 40
                                VariantCells {
                                    objectName: "variantRow-" + index
                                    anchors.fill: parent
                                    estimated: model.estimated
                                    cells: [model.name, String(model.unitsSold), String(model.returned), model.netSales, model.grossProfit, model.margin]
                                }
                            }
                        }
                        Item { implicitHeight: 12 }
                    }
                }
            }
            ReportDownloadButtons {
                objectName: "statsDownloads"
                Layout.fillWidth: true
                report: view.ctl.report
                onExportBusy: (busy) => { view.ctl.busy = busy }
            }
        }
    }

    component Section: Rectangle {
        property string title
        default property alias content: inner.data
        Layout.fillWidth: true
        implicitHeight: titleText.implicitHeight + inner.childrenRect.height + 3 * Theme.spacingMd
        radius: Theme.radiusLg
        color: Theme.surface
        border.color: Theme.border
        AppText { id: titleText; x: Theme.spacingMd; y: Theme.spacingMd; text: title; font.weight: Font.Bold }
        Item {
            id: inner
            x: Theme.spacingMd
            y: titleText.y + titleText.implicitHeight + Theme.spacingMd
            width: parent.width - 2 * Theme.spacingMd
            height: childrenRect.height
        }
    }

    component VariantCells: RowLayout {
        property var cells: []
        property bool head: false
        property bool estimated: false
        spacing: Theme.spacingSm
        Repeater {
            model: 6
            delegate: Column {
                required property int index
                Layout.fillWidth: true
                Layout.preferredWidth: index === 0 ? 200 : 100
                Layout.maximumWidth: index === 0 ? 200 : 100000
                Layout.leftMargin: index === 0 ? 8 : 0
                Layout.rightMargin: index === 5 ? 8 : 0
                Layout.alignment: Qt.AlignVCenter
                AppText {
                    width: parent.width
                    text: cells[index] !== undefined ? cells[index] : ""
                    horizontalAlignment: index === 0 ? Text.AlignLeft : Text.AlignRight
                    elide: Text.ElideRight
                    font.weight: head ? Font.Bold : Font.Normal
                    size: head ? Theme.fontSmall : Theme.fontBody
                    color: head || text === "Unavailable" ? Theme.textSecondary : Theme.textPrimary
                }
                AppText {
                    visible: index === 4 && estimated && !head
                    width: parent.width
                    horizontalAlignment: Text.AlignRight
                    text: "Estimated"; size: Theme.fontMicro; color: Theme.textMuted
                }
            }
        }
    }
}
