import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The Overview tab: six key figures of the range, each against the period
// before, and the sales curve by hour (one day) or by day.
Flickable {
    id: tab
    objectName: "dashboardOverviewTab"
    property var controller
    clip: true
    contentWidth: width
    contentHeight: column.implicitHeight + 40
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { }
    Component.onCompleted: controller.watchDashboard()

    readonly property int perRow: width - 40 >= 1100 ? 6 : (width - 40 >= 640 ? 3 : 2)
    function accentColour(name) {
        switch (name) {
        case "brand": return Theme.brand
        case "info": return Theme.info
        case "chart2": return Theme.chart2
        case "warning": return Theme.warning
        case "danger": return Theme.danger
        default: return Theme.chart4
        }
    }
    function toneColour(tone) {
        return tone === "good" ? Theme.success : (tone === "bad" ? Theme.danger : Theme.textSecondary)
    }

    ColumnLayout {
        id: column
        x: 20
        y: 20
        width: tab.width - 40
        spacing: 16
        ReportRangeBar { controller: tab.controller; Layout.fillWidth: true }
        ReportLoadState {
            objectName: "overviewLoad"
            Layout.fillWidth: true
            loadState: tab.controller.dashboardState
            errorText: tab.controller.dashboardError
            onRetry: tab.controller.refresh()
        }
        Flow {
            objectName: "kpiGrid"
            visible: tab.controller.dashboardState === "ready"
            Layout.fillWidth: true
            spacing: 12
            Repeater {
                model: tab.controller.kpiCards
                delegate: Rectangle {
                    required property var modelData
                    required property int index
                    objectName: "kpi-" + index
                    width: (column.width - (tab.perRow - 1) * 12) / tab.perRow
                    height: 108
                    radius: 12
                    color: Theme.surface
                    border.color: Theme.border
                    ColumnLayout {
                        anchors.fill: parent
                        anchors.margins: 12
                        spacing: 4
                        RowLayout {
                            spacing: 6
                            Label { text: modelData.icon; color: tab.accentColour(modelData.accent); font.pixelSize: 16 }
                            Label { text: modelData.title; color: Theme.textSecondary; elide: Text.ElideRight; Layout.fillWidth: true; font.pixelSize: Theme.fontLabel }
                        }
                        Item {
                            Layout.fillWidth: true
                            implicitHeight: 30
                            CurrencyText {
                                objectName: "kpiMoney-" + index
                                visible: modelData.money
                                amount: modelData.value
                                size: Theme.fontHeadline
                                fontWeight: Font.ExtraBold
                                scale: Math.min(1, parent.width / Math.max(1, implicitWidth))
                                transformOrigin: Item.Left
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Label {
                                objectName: "kpiCount-" + index
                                visible: !modelData.money
                                text: modelData.countText
                                font.pixelSize: Theme.fontHeadline
                                font.weight: Font.ExtraBold
                                color: Theme.textPrimary
                                fontSizeMode: Text.HorizontalFit
                                width: parent.width
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                        Label {
                            objectName: "kpiChange-" + index
                            visible: modelData.change !== ""
                            text: modelData.change
                            color: tab.toneColour(modelData.tone)
                            font.pixelSize: Theme.fontSmall
                        }
                        Item { Layout.fillHeight: true }
                    }
                }
            }
        }
        ReportPanel {
            objectName: "salesChartPanel"
            visible: tab.controller.dashboardState === "ready"
            Layout.fillWidth: true
            title: tab.controller.chartTitle
            subtitle: tab.controller.chartSummary
            Chart {
                objectName: "salesChart"
                Layout.fillWidth: true
                Layout.preferredHeight: 240
                kind: Chart.Line
                series: [{ values: tab.controller.chartValues, color: Theme.brand }]
                labels: tab.controller.chartLabels
                labelStep: tab.controller.chartLabelStep
                tooltips: tab.controller.chartTooltips
                valueFormat: Chart.CompactMoney
                currencyMultiplier: tab.controller.multiplier
                headroom: 1.1
                gridLines: 4
                dotsUpTo: 0
                lineWidth: 2.5
                leftAxisWidth: 48
                emptyText: "No sales in this period"
            }
        }
    }
}
