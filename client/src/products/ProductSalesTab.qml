import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The product's last 30 days at a glance: revenue against the 30 days before,
// units on each of the last 14 days, gross profit; "Full report" swaps the
// summary for the statistics view, "Back to summary" brings it back unloaded.
Item {
    id: tab
    objectName: "salesTab"
    property var controller: null
    readonly property var ctl: controller

    // ---- full report ----
    ColumnLayout {
        anchors.fill: parent
        visible: tab.ctl.fullReport
        spacing: 0
        GlossyButton {
            objectName: "salesBackToSummary"
            Layout.leftMargin: Theme.spacingMd
            Layout.topMargin: Theme.spacingSm
            variant: "ghost"; backgroundColor: Theme.surface; foregroundColor: Theme.brand
            iconText: "\u2190"; label: "Back to summary"; nominalHeight: 40
            onTriggered: tab.ctl.fullReport = false
        }
        Loader {
            Layout.fillWidth: true
            Layout.fillHeight: true
            active: tab.ctl.fullReport && tab.ctl.stats !== null
            sourceComponent: ProductStatsView { controller: tab.ctl.stats }
        }
    }

    // ---- summary ----
    Item {
        anchors.fill: parent
        visible: !tab.ctl.fullReport
        AppText {
            objectName: "salesNoAccess"
            anchors.centerIn: parent
            visible: tab.ctl.state === 0
            text: "You don't have access to sales reports."
            color: Theme.textSecondary
        }
        BusyIndicator { anchors.centerIn: parent; running: tab.ctl.state === 1; visible: running }
        ColumnLayout {
            anchors.centerIn: parent
            visible: tab.ctl.state === 2
            AppText { objectName: "salesFailed"; text: "Could not load sales."; Layout.alignment: Qt.AlignHCenter }
            GlossyButton {
                objectName: "salesTryAgain"
                Layout.alignment: Qt.AlignHCenter
                variant: "ghost"; backgroundColor: Theme.surface; foregroundColor: Theme.brand
                label: "Try again"; nominalHeight: 40
                onTriggered: tab.ctl.load()
            }
        }
        Flickable {
            anchors.fill: parent
            visible: tab.ctl.state === 3
            clip: true
            contentHeight: summary.implicitHeight + 2 * Theme.spacingLg
            boundsBehavior: Flickable.StopAtBounds
            ColumnLayout {
                id: summary
                x: Theme.spacingLg
                y: Theme.spacingLg
                width: parent.width - 2 * Theme.spacingLg
                spacing: 12
                GridLayout {
                    Layout.fillWidth: true
                    columns: summary.width >= 560 ? 3 : 1
                    columnSpacing: 12
                    rowSpacing: 12
                    Stat {
                        key: "revenue"; label: "Revenue \u00b7 30 days"; value: tab.ctl.revenueText
                        sub: (tab.ctl.revenueChange.arrow ? (tab.ctl.revenueChange.up ? "\u2191 " : "\u2193 ") : "") + (tab.ctl.revenueChange.text || "")
                        subColor: !tab.ctl.revenueChange.arrow ? Theme.textSecondary : tab.ctl.revenueChange.up ? Theme.successStrong : Theme.danger
                    }
                    Stat { key: "units"; label: "Units \u00b7 14 days"; value: tab.ctl.unitsText; sub: tab.ctl.unitsSub }
                    Stat {
                        key: "profit"; label: "Gross profit \u00b7 30 days"; value: tab.ctl.profitText; sub: tab.ctl.profitSub
                        valueColor: tab.ctl.profitKnown ? Theme.textPrimary : Theme.textDisabled
                    }
                }
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: chartColumn.implicitHeight + 2 * Theme.spacingLg
                    radius: Theme.radiusLg
                    border.color: Theme.border
                    color: Theme.surface
                    ColumnLayout {
                        id: chartColumn
                        x: Theme.spacingLg; y: Theme.spacingLg
                        width: parent.width - 2 * Theme.spacingLg
                        RowLayout {
                            Layout.fillWidth: true
                            AppText { text: "Units sold \u00b7 last 14 days"; font.weight: Font.Bold; Layout.fillWidth: true }
                            AppText { objectName: "salesPeak"; text: tab.ctl.peakText; color: Theme.textSecondary; size: Theme.fontSmall }
                        }
                        Chart {
                            objectName: "salesUnitsChart"
                            Layout.fillWidth: true
                            Layout.preferredHeight: tab.ctl.peakText === "" ? 170 : 224
                            kind: Chart.Bar
                            series: [{ values: tab.ctl.dayUnits, color: Theme.successBright,
                                       colors: tab.ctl.dayUnits.map((u, i) => i === tab.ctl.dayUnits.length - 1 ? Theme.brand : u > 0 ? Theme.successBright : Theme.borderStrong) }]
                            labels: tab.ctl.dayLabels
                            tooltips: tab.ctl.dayTooltips
                            labelStep: 1
                            barWidth: 30
                            barValuesShown: true
                            // The peak fills the bars' height; the axis reads 0 and the peak.
                            yMax: Math.max(0, ...tab.ctl.dayUnits)
                            gridLines: 1
                            minimumBarHeight: 3
                            emptyWhenZero: true
                            emptyText: "No sales in the last 14 days"
                        }
                    }
                }
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: 64
                    radius: Theme.radiusLg
                    color: Theme.surfaceTinted
                    RowLayout {
                        anchors.fill: parent
                        anchors.margins: Theme.spacingMd
                        AppText { text: "Pick dates, see each option, or download PDF / Excel"; color: Theme.textSecondary; Layout.fillWidth: true; elide: Text.ElideRight }
                        GlossyButton {
                            objectName: "salesFullReport"
                            iconText: "\u2922"; label: "Full report"; nominalHeight: 40
                            onTriggered: tab.ctl.fullReport = true
                        }
                    }
                }
            }
        }
    }

    component Stat: Rectangle {
        property string key
        property string label
        property string value
        property string sub
        property color valueColor: Theme.textPrimary
        property color subColor: Theme.textSecondary
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        implicitHeight: statColumn.implicitHeight + 24
        radius: Theme.radiusLg
        color: Theme.surface
        border.color: Theme.border
        ColumnLayout {
            id: statColumn
            anchors.fill: parent
            anchors.margins: 12
            spacing: 2
            AppText { text: label; size: Theme.fontSmall; color: Theme.textSecondary }
            AppText { objectName: "salesStat-" + key; text: value; size: Theme.fontHeadline; font.weight: Font.ExtraBold; color: valueColor; fontSizeMode: Text.HorizontalFit; minimumPixelSize: 10; Layout.fillWidth: true }
            AppText { objectName: "salesStatSub-" + key; text: sub; size: Theme.fontSmall; color: subColor }
        }
    }
}
