import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// A printable report on screen, whole, with a footer of actions: the two
// downloads and Print. Printing belongs to the screen that opened the
// preview: it owns `printing` and answers `printRequested()`. While a print or an
// export runs, the preview cannot be closed and Print is disabled.
DialogFrame {
    id: dialog
    objectName: "reportPreviewDialog"
    property var report
    property bool printing: false
    property bool downloading: false
    signal printRequested()
    closePolicy: (printing || downloading) ? Popup.NoAutoClose : (Popup.CloseOnEscape | Popup.CloseOnPressOutside)
    width: Math.min(760, parent ? parent.width - 32 : 760)
    height: Math.min(implicitHeight, parent ? parent.height * 0.82 : implicitHeight)

    ReportPreviewController {
        id: preview
        report: dialog.report
    }
    readonly property var view: preview.view

    contentItem: ColumnLayout {
        spacing: Theme.spacingMd
        // ---- header ----
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spacingMd
            ColumnLayout {
                Layout.fillWidth: true
                spacing: Theme.spacingXxs
                TitleText { objectName: "previewTitle"; text: dialog.view.title; textFormat: Text.PlainText; wrapMode: Text.Wrap; Layout.fillWidth: true }
                AppText { text: dialog.view.subtitle; textFormat: Text.PlainText; color: Theme.textSecondary; wrapMode: Text.Wrap; Layout.fillWidth: true }
            }
            ToolButton {
                objectName: "previewClose"
                implicitWidth: 44
                implicitHeight: 44
                enabled: !dialog.printing && !dialog.downloading
                text: "\u2715"
                ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs; ToolTip.visible: hovered
                ToolTip.text: "Close report"
                Accessible.name: "Close report"
                onClicked: dialog.finish(undefined)
            }
        }
        Flow {
            objectName: "previewPills"
            visible: dialog.view.headerLines.length > 0
            Layout.fillWidth: true
            spacing: Theme.spacingSm
            Repeater {
                model: dialog.view.headerLines
                delegate: Rectangle {
                    required property string modelData
                    height: 28
                    width: Math.min(pillText.implicitWidth + 20, parent ? parent.width : 600)
                    radius: Theme.radiusCard
                    color: Theme.surfaceTinted
                    border.color: Theme.border
                    Label {
                        id: pillText
                        anchors.fill: parent
                        anchors.leftMargin: 10
                        anchors.rightMargin: 10
                        verticalAlignment: Text.AlignVCenter
                        text: modelData
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: Theme.fontSmall
                        color: Theme.textPrimary
                    }
                }
            }
        }
        // ---- body ----
        ScrollView {
            id: body
            objectName: "previewBody"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: sections.implicitHeight
            contentWidth: availableWidth
            clip: true
            ColumnLayout {
                id: sections
                width: body.availableWidth
                spacing: Theme.spacingMd
                Repeater {
                    model: dialog.view.sections
                    delegate: Rectangle {
                        id: card
                        required property var modelData
                        required property int index
                        objectName: "previewSection-" + index
                        Layout.fillWidth: true
                        implicitHeight: cardColumn.implicitHeight + 24
                        radius: Theme.radius
                        color: Theme.surface
                        border.color: Theme.border
                        ColumnLayout {
                            id: cardColumn
                            x: 12
                            y: 12
                            width: parent.width - 24
                            spacing: 6
                            Label { text: card.modelData.title; textFormat: Text.PlainText; font.pixelSize: Theme.fontLead; font.weight: Font.Bold; color: Theme.textPrimary; wrapMode: Text.Wrap; Layout.fillWidth: true }
                            Label { visible: card.modelData.note !== ""; text: card.modelData.note; textFormat: Text.PlainText; color: Theme.textSecondary; wrapMode: Text.Wrap; Layout.fillWidth: true }
                            Label { visible: card.modelData.rows.length === 0; text: "No data available"; color: Theme.textSecondary }
                            Repeater {
                                model: card.modelData.rows
                                delegate: ColumnLayout {
                                    id: rowItem
                                    required property var modelData
                                    readonly property var row: modelData
                                    Layout.fillWidth: true
                                    spacing: Theme.spacingXxs
                                    // A label-value line.
                                    RowLayout {
                                        visible: !rowItem.row.inventory
                                        spacing: Theme.spacingMd
                                        Label {
                                            Layout.fillWidth: true
                                            text: rowItem.row.label
                                            textFormat: Text.PlainText
                                            wrapMode: Text.Wrap
                                            font.weight: rowItem.row.emphasis ? Font.Bold : Font.Normal
                                            color: Theme.textPrimary
                                        }
                                        Label {
                                            text: rowItem.row.value
                                            textFormat: Text.PlainText
                                            horizontalAlignment: Text.AlignRight
                                            font.weight: rowItem.row.emphasis ? Font.Bold : Font.Normal
                                            color: Theme.textPrimary
                                        }
                                    }
                                    // An inventory row: stock figures, the value below, a rule.
                                    RowLayout {
                                        visible: rowItem.row.inventory
                                        spacing: Theme.spacingSm
                                        Label { text: rowItem.row.label; textFormat: Text.PlainText; font.weight: Font.Bold; wrapMode: Text.Wrap; Layout.fillWidth: true; color: Theme.textPrimary }
                                        Rectangle {
                                            visible: rowItem.row.lowStock
                                            implicitWidth: lowText.implicitWidth + 16
                                            implicitHeight: 22
                                            radius: 11
                                            color: Theme.warningFill
                                            border.color: Theme.warningBright
                                            Label { id: lowText; anchors.centerIn: parent; text: "Low stock alert"; font.pixelSize: Theme.fontCaption; color: Theme.warningStrong }
                                        }
                                    }
                                    Label { visible: rowItem.row.inventory; text: "Opening stock: " + rowItem.row.opening + "    Closing stock: " + rowItem.row.closing; textFormat: Text.PlainText; wrapMode: Text.Wrap; Layout.fillWidth: true; color: Theme.textPrimary }
                                    Label { visible: rowItem.row.inventory; text: rowItem.row.value; textFormat: Text.PlainText; color: Theme.textSecondary }
                                    Rectangle { visible: rowItem.row.inventory; Layout.fillWidth: true; Layout.preferredHeight: 1; color: Theme.border }
                                }
                            }
                        }
                    }
                }
            }
        }
        // ---- footer ----
        ReportDownloadButtons {
            objectName: "previewDownloads"
            Layout.fillWidth: true
            report: dialog.report
            busy: dialog.printing
            onExportBusy: (busy) => dialog.downloading = busy
            extraButton: Component {
                GlossyButton {
                    objectName: "previewPrint"
                    label: "Print"
                    nominalHeight: Theme.touchTarget + 2
                    loading: dialog.printing
                    enabled: !dialog.downloading
                    onTriggered: if (!dialog.printing && !dialog.downloading) dialog.printRequested()
                }
            }
        }
    }
}
