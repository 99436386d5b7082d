import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The Sales tab: where the range's sales came from: top products, payment
// methods, top categories and staff.
Flickable {
    id: tab
    objectName: "salesBreakdownTab"
    property var controller
    clip: true
    contentWidth: width
    contentHeight: column.implicitHeight + 40
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { }
    Component.onCompleted: controller.watchDashboard()

    readonly property real inner: width - 40
    readonly property int panelsPerRow: inner >= 1000 ? 3 : (inner >= 640 ? 2 : 1)
    readonly property real panelWidth: (inner - (panelsPerRow - 1) * 16) / panelsPerRow
    readonly property var sectionColours: [Theme.chart1, Theme.chart2, Theme.chart3, Theme.chart4, Theme.chart5, Theme.textMuted]

    component NoSales: Label {
        text: "No sales in this period"
        color: Theme.textSecondary
        topPadding: 12
        bottomPadding: 12
    }

    ColumnLayout {
        id: column
        x: 20
        y: 20
        width: tab.inner
        spacing: 16
        ReportRangeBar { controller: tab.controller; Layout.fillWidth: true }
        ReportLoadState {
            objectName: "breakdownLoad"
            Layout.fillWidth: true
            loadState: tab.controller.dashboardState
            errorText: tab.controller.dashboardError
            onRetry: tab.controller.refresh()
        }
        ReportPanel {
            objectName: "topProductsPanel"
            visible: tab.controller.dashboardState === "ready"
            Layout.fillWidth: true
            title: "Top products"
            NoSales { visible: tab.controller.topProductValues.length === 0 }
            Chart {
                objectName: "topProductsChart"
                visible: tab.controller.topProductValues.length > 0
                Layout.fillWidth: true
                Layout.preferredHeight: 260
                kind: Chart.Bar
                series: [{ values: tab.controller.topProductValues, color: Theme.brand,
                           colors: tab.controller.topProductValues.map((v, i) => i === 0 ? Theme.brand : Theme.brandHalf) }]
                labels: tab.controller.topProductLabels
                labelStep: 1
                valueFormat: Chart.CompactMoney
                currencyMultiplier: tab.controller.multiplier
                headroom: 1.2
                barValuesShown: true
                bottomAxisHeight: 40
                leftAxisWidth: 48
                emptyWhenZero: false
            }
        }
        Flow {
            Layout.fillWidth: true
            spacing: 16
            visible: tab.controller.dashboardState === "ready"
            ReportPanel {
                objectName: "paymentsPanel"
                width: tab.panelWidth
                title: "Payment methods"
                NoSales { visible: tab.controller.payments.length === 0 }
                RowLayout {
                    visible: tab.controller.payments.length > 0
                    Layout.fillWidth: true
                    spacing: 16
                    // The donut: one ring section per method, from the top, sized by amount.
                    Canvas {
                        objectName: "paymentDonut"
                        implicitWidth: 110
                        implicitHeight: 110
                        readonly property var sections: tab.controller.payments
                        onSectionsChanged: requestPaint()
                        onPaint: {
                            const ctx = getContext("2d")
                            ctx.reset()
                            const gap = sections.length > 1 ? 2 * Math.PI / 180 : 0
                            let start = -Math.PI / 2
                            ctx.lineWidth = 18
                            for (let i = 0; i < sections.length; ++i) {
                                const sweep = sections[i].fraction * 2 * Math.PI
                                ctx.strokeStyle = tab.sectionColours[sections[i].colourIndex]
                                ctx.beginPath()
                                ctx.arc(55, 55, 43, start + gap / 2, start + Math.max(sweep - gap / 2, gap / 2 + 0.01), false)
                                ctx.stroke()
                                start += sweep
                            }
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 6
                        // Each method on two lines, its name and share above its amount:
                        // a year's amounts are as wide as the legend.
                        Repeater {
                            model: tab.controller.payments
                            delegate: RowLayout {
                                required property var modelData
                                required property int index
                                Layout.fillWidth: true
                                spacing: 6
                                Rectangle {
                                    Layout.alignment: Qt.AlignTop
                                    Layout.topMargin: 5
                                    implicitWidth: 10; implicitHeight: 10; radius: 5
                                    color: tab.sectionColours[modelData.colourIndex]
                                }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 0
                                    RowLayout {
                                        Layout.fillWidth: true
                                        spacing: 6
                                        Label { objectName: "paymentLabel-" + index; text: modelData.label; wrapMode: Text.Wrap; Layout.fillWidth: true; color: Theme.textPrimary }
                                        Label { objectName: "paymentShare-" + index; text: modelData.share + "%"; color: Theme.textSecondary; font.pixelSize: Theme.fontSmall }
                                    }
                                    CurrencyText { objectName: "paymentAmount-" + index; amount: modelData.amount; size: Theme.fontLabel; symbolSize: 11 }
                                }
                            }
                        }
                    }
                }
            }
            ReportPanel {
                objectName: "categoriesPanel"
                width: tab.panelWidth
                title: "Top categories"
                NoSales { visible: tab.controller.categories.length === 0 }
                // Each category on two lines: its name and amount, then its bar and
                // how many sold; a year's figures leave no room for all four on one.
                Repeater {
                    model: tab.controller.categories
                    delegate: ColumnLayout {
                        required property var modelData
                        required property int index
                        Layout.fillWidth: true
                        Layout.bottomMargin: 8
                        spacing: 2
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 12
                            Label {
                                objectName: "categoryName-" + index
                                text: modelData.label
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.fontBody
                                font.weight: Font.Medium
                                wrapMode: Text.Wrap
                                Layout.fillWidth: true
                                color: Theme.textPrimary
                            }
                            CurrencyText { objectName: "categoryAmount-" + index; amount: modelData.amount; size: Theme.fontLabel; symbolSize: 11 }
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 12
                            Rectangle {
                                Layout.fillWidth: true
                                implicitHeight: 10
                                radius: 4
                                color: Theme.surfaceSunken
                                Rectangle { width: parent.width * modelData.fraction; height: parent.height; radius: 4; color: Theme.brand }
                            }
                            Label { objectName: "categoryNote-" + index; text: modelData.note; color: Theme.textSecondary; font.pixelSize: Theme.fontSmall }
                        }
                    }
                }
            }
            ReportPanel {
                objectName: "staffPanel"
                width: tab.panelWidth
                title: "Sales by staff"
                NoSales { visible: tab.controller.staffRows.length === 0 }
                Repeater {
                    model: tab.controller.staffRows
                    delegate: RowLayout {
                        required property var modelData
                        required property int index
                        Layout.fillWidth: true
                        spacing: 10
                        Rectangle {
                            implicitWidth: 26; implicitHeight: 26; radius: 13
                            color: Theme.brandWash
                            Label { anchors.centerIn: parent; text: modelData.initial; color: Theme.brand; font.weight: Font.Bold }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            // Name and figures wrap rather than lose their ends.
                            Label { objectName: "staffName-" + index; text: modelData.name; font.weight: Font.DemiBold; wrapMode: Text.Wrap; Layout.fillWidth: true; color: Theme.textPrimary }
                            Label { objectName: "staffDetail-" + index; text: modelData.detail; color: Theme.textSecondary; font.pixelSize: Theme.fontSmall; wrapMode: Text.Wrap; Layout.fillWidth: true }
                        }
                        CurrencyText { objectName: "staffAmount-" + index; Layout.alignment: Qt.AlignTop; amount: modelData.netSales; size: Theme.fontLabel; symbolSize: 11 }
                    }
                }
            }
        }
    }
}
