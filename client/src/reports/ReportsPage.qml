import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto
import Ravelto.Core

// The Reports page: a tab per report the staff member may read over one
// content area. A tab's view is made when it is first opened and kept while
// the page is shown; the dashboard tabs share one range controller.
Item {
    id: page
    objectName: "reportsPage"
    property var mainWindow: null
    property alias controller: ctl
    property alias dashboard: dashboardCtl

    ReportsPageController {
        id: ctl
        services: Services
    }
    SalesDashboardController {
        id: dashboardCtl
        services: Services
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        visible: !ctl.noTabs

        // Made afresh whenever the set of tabs changes, with the current tab selected.
        Repeater {
            model: [ctl.tabsKey]
            delegate: TabBar {
                Layout.fillWidth: true
                currentIndex: ctl.currentIndex
                background: Rectangle { color: Theme.surface; Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border } }
                Repeater {
                    model: ctl.tabs
                    delegate: TabButton {
                        required property var modelData
                        objectName: "reportsTab-" + modelData.key
                        width: implicitWidth
                        implicitWidth: Math.max(140, tabText.implicitWidth + 48)
                        height: Math.max(48, 1.4 * Theme.fontBody + 20)
                        contentItem: Label {
                            id: tabText
                            text: modelData.icon + "  " + modelData.title
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            font.pixelSize: Theme.fontBody
                            font.weight: ctl.currentKey === modelData.key ? Font.Bold : Font.Medium
                            color: ctl.currentKey === modelData.key ? Theme.brand : Theme.textSecondary
                        }
                        onClicked: ctl.choose(modelData.key)
                    }
                }
            }
        }

        // Every opened tab stays alive; only the current one is shown and takes focus.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Repeater {
                model: ctl.tabs
                delegate: Loader {
                    required property var modelData
                    objectName: "reportsTabContent-" + modelData.key
                    anchors.fill: parent
                    readonly property bool current: ctl.currentKey === modelData.key
                    visible: current
                    enabled: current
                    active: ctl.visited.indexOf(modelData.slot) >= 0
                    sourceComponent: {
                        switch (modelData.key) {
                        case "overview": return modelData.dashboard ? overviewTab : chartsView
                        case "sales": return salesTab
                        case "profit": return profitTab
                        case "stock": return stockTab
                        default: return printableView
                        }
                    }
                }
            }
        }
    }

    // Without any tab: the printable reports page, whole (it says when the account may see none).
    Loader {
        anchors.fill: parent
        active: ctl.noTabs
        sourceComponent: Component { SalesReportsView { section: 0 } }
    }

    Component { id: overviewTab; DashboardOverviewTab { controller: dashboardCtl } }
    Component { id: salesTab; SalesBreakdownTab { controller: dashboardCtl } }
    Component { id: profitTab; ProfitLossTab { controller: dashboardCtl } }
    Component { id: stockTab; StockReportTab { } }
    Component { id: chartsView; SalesReportsView { section: 1 } }
    Component { id: printableView; SalesReportsView { section: 2 } }
}
