import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The More page's VAT Report module: a month's VAT return (output VAT on
// sales, input VAT on received purchases, VAT payable) under the shop's name
// and tax number, with PDF and Excel downloads of the same figures. The month
// pill stays usable whatever the month's load did.
Item {
    id: page
    objectName: "vatReportPage"

    VatReportPageController {
        id: ctl
        services: Services
    }

    component SummaryRow: Rectangle {
        id: row
        property string label
        property var figures: ({})
        property bool strong: false
        property color vatColor: Theme.textPrimary
        property string prefix
        Layout.fillWidth: true
        implicitHeight: 48
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: Theme.spacingMd
            anchors.rightMargin: Theme.spacingMd
            spacing: Theme.spacingSm
            AppText { Layout.fillWidth: true; Layout.preferredWidth: 300; text: row.label; font.weight: row.strong ? Font.Bold : Font.DemiBold; size: row.strong ? 15 : 14 }
            AppText { objectName: row.prefix + "Amount"; Layout.fillWidth: true; Layout.preferredWidth: 200; horizontalAlignment: Text.AlignRight; text: row.figures.amount || ""; font.weight: Font.DemiBold; size: row.strong ? 15 : 14 }
            AppText { objectName: row.prefix + "Vat"; Layout.fillWidth: true; Layout.preferredWidth: 200; horizontalAlignment: Text.AlignRight; text: row.figures.vat || ""; font.weight: Font.DemiBold; size: row.strong ? 15 : 14; color: row.vatColor }
            AppText { objectName: row.prefix + "Total"; Layout.fillWidth: true; Layout.preferredWidth: 200; horizontalAlignment: Text.AlignRight; text: row.figures.total || ""; font.weight: Font.DemiBold; size: row.strong ? 15 : 14 }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // App bar: the title and the month pill.
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 64
            color: Theme.surface
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.divider }
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: Theme.spacingXl
                anchors.rightMargin: Theme.spacingXl
                TitleText { text: "VAT Report"; Layout.fillWidth: true }
                Button {
                    id: pill
                    objectName: "vatMonthPill"
                    implicitHeight: Theme.touchTarget
                    onClicked: ctl.pickMonth()
                    background: Rectangle { radius: 8; color: pill.down ? Theme.brandHalf : Theme.brand }
                    contentItem: RowLayout {
                        spacing: Theme.spacingSm
                        Label { text: "\u25A6"; color: Theme.onBrand; font.pixelSize: Theme.fontBody }
                        Label { objectName: "vatMonthText"; text: ctl.monthText; color: Theme.onBrand; font.bold: true; font.pixelSize: Theme.fontBody }
                        Label { text: "\u25BE"; color: Theme.onBrand; font.pixelSize: Theme.fontBody }
                    }
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator { objectName: "vatLoading"; anchors.centerIn: parent; running: ctl.loading; visible: running }

            ColumnLayout {
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 560)
                visible: !ctl.loading && ctl.errorText !== ""
                spacing: Theme.spacingMd
                InlineNotice { objectName: "vatError"; Layout.fillWidth: true; text: ctl.errorText }
                Button { objectName: "vatTryAgain"; Layout.alignment: Qt.AlignHCenter; text: "Try again"; onClicked: ctl.reload() }
            }

            ScrollView {
                id: scroll
                anchors.fill: parent
                visible: ctl.hasReport
                contentWidth: availableWidth
                ColumnLayout {
                    x: 24
                    width: scroll.availableWidth - 48
                    spacing: 20
                    Item { Layout.preferredHeight: 4 }

                    // Header card: the shop, its tax number and the period.
                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: header.implicitHeight + 48
                        radius: 12
                        color: Theme.surface
                        border.color: Theme.border
                        ColumnLayout {
                            id: header
                            x: 24; y: 24
                            width: parent.width - 48
                            spacing: 0
                            RowLayout {
                                Layout.fillWidth: true
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 4
                                    AppText { objectName: "vatStoreName"; text: ctl.storeName; size: 20; font.weight: Font.DemiBold; Layout.fillWidth: true; elide: Text.ElideRight }
                                    AppText { text: ctl.storeAddress; color: Theme.textSecondary; visible: text !== ""; Layout.fillWidth: true; wrapMode: Text.Wrap }
                                }
                                Rectangle {
                                    objectName: "vatTrnBox"
                                    visible: ctl.taxNumber !== ""
                                    implicitWidth: trn.implicitWidth + 24
                                    implicitHeight: trn.implicitHeight + 16
                                    radius: 8
                                    color: Theme.infoFill
                                    border.color: Theme.info
                                    ColumnLayout {
                                        id: trn
                                        anchors.centerIn: parent
                                        spacing: 2
                                        AppText { text: "TRN"; size: 12; color: Theme.textSecondary; Layout.alignment: Qt.AlignRight }
                                        AppText { objectName: "vatTaxNumber"; text: ctl.taxNumber; size: 16; font.weight: Font.DemiBold; Layout.alignment: Qt.AlignRight }
                                    }
                                }
                            }
                            Item { Layout.preferredHeight: 16 }
                            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }
                            Item { Layout.preferredHeight: 8 }
                            AppText {
                                objectName: "vatPeriod"
                                Layout.fillWidth: true
                                horizontalAlignment: Text.AlignHCenter
                                wrapMode: Text.Wrap
                                size: 16
                                text: "VAT PAYABLE REPORT FOR THE MONTH OF " + Helpers.upper(ctl.monthText)
                            }
                            AppText {
                                objectName: "vatComputedLocally"
                                visible: ctl.hasReport && ctl.summary.computedLocally === true
                                Layout.fillWidth: true
                                Layout.topMargin: 8
                                horizontalAlignment: Text.AlignHCenter
                                wrapMode: Text.Wrap
                                size: Theme.fontSmall
                                color: Theme.warningStrong
                                text: "The server's VAT report was not available: these figures were computed on this terminal from the month's orders and received purchases."
                            }
                        }
                    }

                    // VAT summary card.
                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: summary.implicitHeight + 48
                        radius: 12
                        color: Theme.surface
                        border.color: Theme.border
                        ColumnLayout {
                            id: summary
                            x: 24; y: 24
                            width: parent.width - 48
                            spacing: 0
                            AppText { text: "VAT Summary"; size: 18; font.weight: Font.DemiBold }
                            Item { Layout.preferredHeight: 20 }
                            Rectangle {
                                Layout.fillWidth: true
                                implicitHeight: 40
                                radius: 8
                                color: Theme.surfaceMuted
                                RowLayout {
                                    anchors.fill: parent
                                    anchors.leftMargin: Theme.spacingMd
                                    anchors.rightMargin: Theme.spacingMd
                                    spacing: Theme.spacingSm
                                    AppText { Layout.fillWidth: true; Layout.preferredWidth: 300; text: "Particulars"; font.weight: Font.DemiBold }
                                    AppText { Layout.fillWidth: true; Layout.preferredWidth: 200; horizontalAlignment: Text.AlignRight; text: "Amount"; font.weight: Font.DemiBold }
                                    AppText { Layout.fillWidth: true; Layout.preferredWidth: 200; horizontalAlignment: Text.AlignRight; text: "VAT"; font.weight: Font.DemiBold }
                                    AppText { Layout.fillWidth: true; Layout.preferredWidth: 200; horizontalAlignment: Text.AlignRight; text: "Total"; font.weight: Font.DemiBold }
                                }
                            }
                            SummaryRow { prefix: "vatSales"; label: "Total Sales / Output VAT"; figures: ctl.summary.sales || ({}); color: Theme.successFill }
                            Repeater {
                                model: ctl.hasReport ? ctl.summary.breakdown : []
                                delegate: Rectangle {
                                    required property var modelData
                                    required property int index
                                    Layout.fillWidth: true
                                    implicitHeight: 36
                                    color: Qt.rgba(Theme.successFill.r, Theme.successFill.g, Theme.successFill.b, 160 / 255)
                                    Rectangle { width: parent.width; height: 1; color: Theme.divider }
                                    RowLayout {
                                        anchors.fill: parent
                                        anchors.leftMargin: Theme.spacingMd + 16
                                        anchors.rightMargin: Theme.spacingMd
                                        spacing: Theme.spacingSm
                                        AppText { objectName: "vatBreakdownLabel-" + index; Layout.fillWidth: true; Layout.preferredWidth: 300 - 16; text: modelData.label; size: 12; color: Theme.textSecondary }
                                        Item { Layout.fillWidth: true; Layout.preferredWidth: 200 }
                                        AppText { objectName: "vatBreakdownVat-" + index; Layout.fillWidth: true; Layout.preferredWidth: 200; horizontalAlignment: Text.AlignRight; text: modelData.vat; size: 12 }
                                        Item { Layout.fillWidth: true; Layout.preferredWidth: 200 }
                                    }
                                }
                            }
                            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }
                            SummaryRow { prefix: "vatPurchases"; label: "Total Purchases / Input VAT"; figures: ctl.summary.purchases || ({}); color: Theme.dangerFill }
                            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }
                            SummaryRow {
                                prefix: "vatNet"
                                label: "Net Sales / VAT Payable"
                                figures: ctl.summary.net || ({})
                                strong: true
                                color: Theme.infoFill
                                radius: 8
                                vatColor: ctl.summary.netNegative ? Theme.danger : Theme.success
                            }
                        }
                    }

                    ReportDownloadButtons {
                        objectName: "vatDownloads"
                        Layout.alignment: Qt.AlignRight
                        Layout.preferredWidth: Math.min(520, parent.width)
                        report: ctl.printable
                    }
                    Item { Layout.preferredHeight: 8 }
                }
            }
        }
    }
}
