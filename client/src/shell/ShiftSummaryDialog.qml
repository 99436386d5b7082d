import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The summary of a shift just closed, exactly as the server returned it, with
// the shift report to print or save as a file. It cannot be closed while a
// print or an export runs.
DialogFrame {
    id: dialog
    objectName: "shiftSummaryDialog"
    property var shift
    // The shift sheet's controller, whose sheet goes with the summary's Done.
    property var controller: null
    width: Math.min(480, parent ? parent.width - 32 : 480)
    height: Math.min(implicitHeight, parent ? parent.height - 48 : implicitHeight)
    closePolicy: Popup.NoAutoClose

    ShiftSummaryController {
        id: ctl
        services: Services
        shift: dialog.shift
    }

    component SectionTitle: Label {
        font.pixelSize: Theme.fontCaption
        font.weight: Font.Bold
        font.letterSpacing: 1.2
        font.capitalization: Font.AllUppercase
        color: Theme.textSecondary
        Layout.topMargin: 6
    }
    component SummaryRow: RowLayout {
        property var row
        Layout.fillWidth: true
        Label {
            text: row.label
            color: row.emphasis ? Theme.textPrimary : Theme.textSecondary
            font.weight: row.emphasis ? Font.DemiBold : Font.Medium
            Layout.fillWidth: true
        }
        Label {
            text: row.value
            textFormat: Text.PlainText
            color: row.color !== "" ? row.color : (row.emphasis ? Theme.textPrimary : Theme.textSecondary)
            font.weight: row.emphasis ? Font.Bold : Font.Medium
        }
    }

    contentItem: ScrollView {
        // The rows stop short of the scroll bar while the summary scrolls: drawn over
        // them, it hid the last character of the right-aligned figures.
        contentWidth: availableWidth - (ScrollBar.vertical.size < 1 ? ScrollBar.vertical.width : 0)
        ColumnLayout {
            width: parent.width
            spacing: Theme.spacingSm
            RowLayout {
                spacing: 10
                Label { text: "\u2714"; color: Theme.success; font.pixelSize: Theme.fontHeadlineLarge }
                ColumnLayout {
                    spacing: 0
                    TitleText { text: "Shift Closed" }
                    AppText { text: "Review the summary below"; color: Theme.textSecondary }
                }
            }
            Rectangle {
                visible: ctl.metaRows.length > 0
                Layout.fillWidth: true
                Layout.preferredHeight: metaColumn.implicitHeight + 20
                radius: Theme.radiusControl
                color: Theme.surfaceTinted
                ColumnLayout {
                    id: metaColumn
                    x: 10
                    y: 10
                    width: parent.width - 20
                    Repeater {
                        model: ctl.metaRows
                        delegate: RowLayout {
                            required property var modelData
                            Label { text: modelData.label; color: Theme.textSecondary; Layout.preferredWidth: 72 }
                            Label { text: modelData.value; textFormat: Text.PlainText; color: Theme.textPrimary; Layout.fillWidth: true }
                        }
                    }
                }
            }
            SectionTitle { text: "Cash" }
            Repeater {
                model: ctl.cashRows
                delegate: SummaryRow { required property var modelData; row: modelData; objectName: "summary-" + modelData.label }
            }
            SectionTitle { text: "Sales" }
            Repeater {
                model: ctl.salesRows
                delegate: SummaryRow { required property var modelData; row: modelData; objectName: "summary-" + modelData.label }
            }
            SectionTitle { visible: ctl.closingNotes !== ""; text: "Closing Notes" }
            AppText {
                visible: ctl.closingNotes !== ""
                text: ctl.closingNotes
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            ReportDownloadButtons {
                objectName: "summaryDownloads"
                Layout.fillWidth: true
                Layout.topMargin: Theme.spacingSm
                report: ctl.reportData
                busy: ctl.printing
                onExportBusy: (busy) => ctl.exporting = busy
            }
            RowLayout {
                Layout.fillWidth: true
                Item { Layout.fillWidth: true }
                CancelButton {
                    objectName: "summaryDone"
                    label: "Done"
                    enabled: !ctl.printing && !ctl.exporting
                    onTriggered: {
                        dialog.finish(undefined)
                        if (dialog.controller) dialog.controller.putSheetAway()
                    }
                }
                GlossyButton {
                    objectName: "summaryPrint"
                    label: ctl.printing ? "Printing\u2026" : "Print Report"
                    iconText: ""
                    loading: ctl.printing
                    nominalHeight: Theme.touchTarget
                    enabled: !ctl.printing && !ctl.exporting
                    onTriggered: ctl.print()
                }
            }
        }
    }
}
