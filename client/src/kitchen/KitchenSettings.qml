import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Ravelto
import Ravelto.Core

// The kitchen settings page: kitchen tickets (print mode, printers, rules,
// recent tickets) or kitchen displays (stations, rules, screens), by section.
Rectangle {
    id: kitchenPage
    objectName: "kitchenSettings"
    property string section: "kot"
    color: Theme.background
    readonly property var can: ctl.can
    readonly property bool idle: !ctl.busy && !ctl.loading
    readonly property int gridWidth: Math.max(0, width - 2 * Theme.spacingXl - 2 * Theme.spacingLg)
    function columns(maxColumns) {
        if (gridWidth >= 1100 && maxColumns >= 3) return 3
        if (gridWidth >= 640 && maxColumns >= 2) return 2
        return 1
    }

    KitchenSettingsController {
        id: ctl
        section: kitchenPage.section
        services: Services
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth
        clip: true
        ColumnLayout {
            x: Theme.spacingXl
            width: scroller.availableWidth - 2 * Theme.spacingXl
            spacing: Theme.spacingLg
            Item { Layout.preferredHeight: Theme.spacingSm }
            RowLayout {
                Layout.fillWidth: true
                AppText { objectName: "kitchenTitle"; text: kitchenPage.section === "kds" ? "Kitchen Display" : "Kitchen tickets (KOT)"; size: Theme.fontTitle; font.weight: Font.Bold; Layout.fillWidth: true }
                Button { objectName: "kitchenRefresh"; text: "\u21BB  Refresh"; flat: false; enabled: kitchenPage.idle; onClicked: ctl.refresh() }
            }
            ProgressBar { Layout.fillWidth: true; indeterminate: true; visible: ctl.loading || ctl.busy }
            AppText {
                objectName: "kitchenError"
                Layout.fillWidth: true
                visible: ctl.error.length > 0
                text: ctl.error + "\nRefresh to try again."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.danger
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }

            // ---- kitchen tickets ----
            ColumnLayout {
                Layout.fillWidth: true
                visible: kitchenPage.section === "kot" && !kitchenPage.can.kotRead
                spacing: Theme.spacingSm
                AppText { text: "Kitchen tickets"; font.weight: Font.Bold; size: Theme.fontSubtitle }
                AppText { text: "Print a ticket in the kitchen whenever an order is placed."; color: Theme.textSecondary }
                InlineNotice { objectName: "kotNoAccess"; Layout.fillWidth: true; text: "\uD83D\uDD12  You don't have access to kitchen tickets" }
            }
            // Only the shown section is made: both have rules with the same
            // names, and a hidden one must not answer for the shown one.
            Loader {
                Layout.fillWidth: true
                active: kitchenPage.section === "kot" && kitchenPage.can.kotRead
                visible: active
                sourceComponent: kotContent
            }
            Component {
                id: kotContent
                ColumnLayout {
                    spacing: Theme.spacingLg
                    KotPrintModeSelect { Layout.fillWidth: true; controller: ctl }
                    Rectangle {
                        objectName: "kotBanner"
                        Layout.fillWidth: true
                        visible: ctl.banner.text !== undefined
                        radius: Theme.radius
                        color: Theme.warningFill
                        border.color: Theme.warningBorder
                        implicitHeight: bannerFlow.implicitHeight + 2 * Theme.spacingMd
                        GridLayout {
                            id: bannerFlow
                            x: Theme.spacingMd
                            width: parent.width - 2 * Theme.spacingMd
                            anchors.verticalCenter: parent.verticalCenter
                            columns: parent.width >= 640 ? 3 : 2
                            AppText { text: "\u26A0"; color: Theme.warningText }
                            AppText {
                                objectName: "kotBannerText"
                                Layout.fillWidth: true
                                wrapMode: Text.Wrap
                                textFormat: Text.StyledText
                                text: "<b>Nothing is printing yet.</b>" + (ctl.banner.text || "")
                            }
                            Button {
                                objectName: "kotBannerButton"
                                Layout.columnSpan: bannerFlow.columns === 3 ? 1 : 2
                                visible: (ctl.banner.button || "").length > 0
                                text: ctl.banner.button || ""
                                enabled: !ctl.busy
                                onClicked: ctl.bannerAction()
                            }
                        }
                    }

                    KitchenSection {
                        objectName: "kotPrintersSection"
                        Layout.fillWidth: true
                        title: "Kitchen Printers"
                        step: 1
                        done: ctl.printersDone
                        attention: !ctl.printersDone
                        info: "This POS must stay open and signed in to print. Pair each kitchen printer with a printer connected to this POS."
                        action: Button { objectName: "addKitchenPrinter"; visible: kitchenPage.can.kotManage; text: "+ Add printer"; enabled: !ctl.busy; onClicked: ctl.addPrinter() }
                        AppText { visible: ctl.printerCards.length === 0; text: "No printers yet. Add one, then pair it."; color: Theme.textSecondary }
                        GridLayout {
                            Layout.fillWidth: true
                            columns: kitchenPage.columns(2)
                            columnSpacing: 12
                            rowSpacing: 12
                            Repeater {
                                model: ctl.printerCards
                                delegate: Rectangle {
                                    id: printerCard
                                    required property var modelData
                                    required property int index
                                    objectName: "kitchenPrinterCard-" + index
                                    Layout.fillWidth: true
                                    Layout.preferredWidth: 1
                                    implicitHeight: printerColumn.implicitHeight + 2 * Theme.spacingMd
                                    radius: Theme.radius
                                    color: Theme.surfaceTinted
                                    border.color: Theme.divider
                                    ColumnLayout {
                                        id: printerColumn
                                        x: Theme.spacingMd
                                        y: Theme.spacingMd
                                        width: parent.width - 2 * Theme.spacingMd
                                        spacing: Theme.spacingXs
                                        RowLayout {
                                            Layout.fillWidth: true
                                            AppText { text: printerCard.modelData.name; textFormat: Text.PlainText; font.weight: Font.Bold; Layout.fillWidth: true; elide: Text.ElideRight }
                                            KitchenStatusPill { objectName: "kitchenPrinterStatus-" + printerCard.index; label: printerCard.modelData.status; tone: printerCard.modelData.tone }
                                        }
                                        AppText { objectName: "kitchenPrinterDetail-" + printerCard.index; Layout.fillWidth: true; wrapMode: Text.Wrap; text: printerCard.modelData.detail; textFormat: Text.PlainText; color: Theme.textSecondary; size: Theme.fontSmall }
                                        Flow {
                                            Layout.fillWidth: true
                                            spacing: Theme.spacingXs
                                            Button { objectName: "testKitchenPrinter-" + printerCard.index; visible: kitchenPage.can.kotPrint && printerCard.modelData.paired; text: "Test print"; enabled: !ctl.busy; onClicked: ctl.testPrinter(printerCard.index) }
                                            Button { objectName: "pairKitchenPrinter-" + printerCard.index; visible: kitchenPage.can.kotPrint && !printerCard.modelData.paired; text: "Pair"; enabled: !ctl.busy; onClicked: ctl.pairPrinter(printerCard.index) }
                                            Button { objectName: "editKitchenPrinter-" + printerCard.index; visible: kitchenPage.can.kotManage; text: "Edit"; flat: true; enabled: !ctl.busy; onClicked: ctl.editPrinter(printerCard.index) }
                                            Button { objectName: "unpairKitchenPrinter-" + printerCard.index; visible: kitchenPage.can.kotPrint && printerCard.modelData.hasBinding; text: "Unpair"; flat: true; Material.foreground: Theme.danger; enabled: !ctl.busy; onClicked: ctl.unpairPrinter(printerCard.index) }
                                        }
                                    }
                                }
                            }
                        }
                        Rectangle {
                            objectName: "kitchenImportBox"
                            Layout.fillWidth: true
                            visible: ctl.importLines.length > 0
                            radius: Theme.radius
                            color: Theme.infoFill
                            implicitHeight: importColumn.implicitHeight + 2 * Theme.spacingMd
                            ColumnLayout {
                                id: importColumn
                                x: Theme.spacingMd
                                y: Theme.spacingMd
                                width: parent.width - 2 * Theme.spacingMd
                                AppText { text: "Import category printers"; font.weight: Font.Bold }
                                Repeater { model: ctl.importLines; delegate: AppText { required property string modelData; text: modelData; textFormat: Text.PlainText } }
                                Button { objectName: "importCategoryPrinters"; visible: kitchenPage.can.kotManage; text: "Review and import"; flat: true; enabled: !ctl.busy; onClicked: ctl.importLegacy() }
                            }
                        }
                    }

                    KitchenRoutesSection { Layout.fillWidth: true; page: kitchenPage; controller: ctl; kot: true }

                    KitchenJobsSection { Layout.fillWidth: true; visible: ctl.hasPrinters; page: kitchenPage; controller: ctl }
                }
            }

            // ---- kitchen displays ----
            InlineNotice {
                objectName: "kdsNoAccess"
                Layout.fillWidth: true
                visible: kitchenPage.section === "kds" && !kitchenPage.can.kdsRead
                text: "\uD83D\uDD12  You don't have access to kitchen displays"
            }
            Loader {
                Layout.fillWidth: true
                active: kitchenPage.section === "kds" && kitchenPage.can.kdsRead
                visible: active
                sourceComponent: kdsContent
            }
            Component {
                id: kdsContent
                ColumnLayout {
                    spacing: Theme.spacingLg
                    KitchenStationsSection { Layout.fillWidth: true; page: kitchenPage; controller: ctl }
                    KitchenRoutesSection { Layout.fillWidth: true; page: kitchenPage; controller: ctl; kot: false }
                    KitchenScreensSection { Layout.fillWidth: true; visible: kitchenPage.can.kdsManage; page: kitchenPage; controller: ctl }
                }
            }
            Item { Layout.preferredHeight: Theme.spacingXl }
        }
    }
}
