import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// An on-screen preview of a printable report with its downloads and Print.
// Printing belongs to the screen that opens the preview: it owns `printing`
// and is told through `printRequested`.
DialogFrame {
    id: dialog
    objectName: "reportPreview"
    property var downloads          // a ReportDownloadController holding the report
    property bool printing: false
    signal printRequested()
    readonly property var report: downloads ? downloads.report : ({})
    width: Math.min(760, parent ? parent.width - 32 : 760)
    height: parent ? parent.height * 0.82 : 600
    closePolicy: (printing || (downloads && downloads.exporting !== "")) ? Popup.NoAutoClose : Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onPrintingChanged: if (downloads) downloads.busy = printing

    contentItem: ColumnLayout {
        spacing: 12
        RowLayout {
            Layout.fillWidth: true
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                TitleText { text: dialog.report.title || ""; textFormat: Text.PlainText }
                AppText { text: dialog.report.subtitle || ""; color: Theme.textSecondary; textFormat: Text.PlainText }
            }
            ToolButton {
                text: "\u2715"
                enabled: !dialog.printing && dialog.downloads.exporting === ""
                ToolTip.visible: hovered
                ToolTip.text: "Close report"
                onClicked: dialog.finish(undefined)
            }
        }
        Flow {
            visible: (dialog.report.headerLines || []).length > 0
            Layout.fillWidth: true
            spacing: 6
            Repeater {
                model: dialog.report.headerLines || []
                delegate: Rectangle {
                    required property string modelData
                    radius: 10
                    color: Theme.surfaceTinted
                    width: pillText.implicitWidth + 16
                    height: 24
                    Label { id: pillText; anchors.centerIn: parent; text: parent.modelData; textFormat: Text.PlainText; font.pixelSize: 12 }
                }
            }
        }
        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            ColumnLayout {
                width: parent.width
                spacing: 10
                Repeater {
                    model: dialog.report.sections || []
                    delegate: Rectangle {
                        required property var modelData
                        Layout.fillWidth: true
                        Layout.preferredHeight: sectionColumn.implicitHeight + 24
                        radius: 12
                        border.color: Theme.border
                        ColumnLayout {
                            id: sectionColumn
                            anchors.fill: parent
                            anchors.margins: 12
                            spacing: 6
                            Label { text: modelData.title; font.weight: Font.Bold; textFormat: Text.PlainText }
                            AppText { visible: modelData.note !== ""; text: modelData.note; color: Theme.textSecondary; textFormat: Text.PlainText; wrapMode: Text.Wrap; Layout.fillWidth: true }
                            AppText { visible: modelData.rows.length === 0; text: "No data available"; color: Theme.textSecondary }
                            Repeater {
                                model: modelData.rows
                                delegate: ColumnLayout {
                                    required property var modelData
                                    Layout.fillWidth: true
                                    RowLayout {
                                        Layout.fillWidth: true
                                        Label { text: modelData.label; textFormat: Text.PlainText; font.weight: modelData.emphasis || modelData.inventory ? Font.Bold : Font.Normal; Layout.fillWidth: true }
                                        Rectangle {
                                            visible: modelData.lowStock
                                            radius: 8; color: "#FFF3E0"; width: lowText.implicitWidth + 12; height: 20
                                            Label { id: lowText; anchors.centerIn: parent; text: "Low stock alert"; color: "#E65100"; font.pixelSize: 11 }
                                        }
                                        Label { visible: !modelData.inventory; text: modelData.value; textFormat: Text.PlainText; font.weight: modelData.emphasis ? Font.Bold : Font.Normal }
                                    }
                                    AppText {
                                        visible: modelData.inventory
                                        size: 12
                                        textFormat: Text.PlainText
                                        text: "Opening stock: " + modelData.openingStock + "    Closing stock: " + modelData.closingStock
                                    }
                                    AppText { visible: modelData.inventory; text: modelData.value; size: 12; color: Theme.textSecondary; textFormat: Text.PlainText }
                                    Rectangle { visible: modelData.inventory; Layout.fillWidth: true; height: 1; color: Theme.border }
                                }
                            }
                        }
                    }
                }
            }
        }
        ReportDownloadButtons {
            Layout.fillWidth: true
            controller: dialog.downloads
            extraButton: Component {
                GlossyButton {
                    objectName: "previewPrint"
                    label: "Print"
                    iconText: "\u2399"
                    expand: true
                    nominalHeight: 44
                    loading: dialog.printing
                    enabled: !dialog.printing && dialog.downloads.exporting === ""
                    onTriggered: dialog.printRequested()
                }
            }
        }
    }
}
