import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// A printable report on screen, whole (scrolling), with a footer of actions: the two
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
        // The sections as cards, one list item per line of a card (its title, note,
        // each row, its foot), made only for the lines on screen: a product report
        // holds a row per variant, and an item for each took seconds.
        ListView {
            id: body
            objectName: "previewBody"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: contentHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: preview.lines
            // The lines stop short of the scroll bar while the report scrolls: drawn over
            // them, it hid the last character of the right-aligned figures.
            readonly property real scrollGutter: previewScroll.size < 1 ? previewScroll.width : 0
            ScrollBar.vertical: ScrollBar { id: previewScroll; objectName: "previewScroll" }
            delegate: Item {
                id: line
                required property int index
                required property string kind
                required property string label
                required property string value
                required property bool emphasis
                required property string opening
                required property string closing
                required property bool lowStock
                required property int section
                required property int row
                required property bool lastSection
                readonly property bool inventory: kind === "inventory"
                readonly property int pad: 12
                objectName: kind === "title" ? "previewSection-" + section : (row >= 0 ? "previewRow-" + section + "-" + row : "")
                width: ListView.view.width - body.scrollGutter
                // A card's lines are 6 apart; its foot is its bottom padding and the gap to the next card.
                height: kind === "end" ? pad + (lastSection ? 0 : Theme.spacingMd)
                                       : (kind === "title" ? pad : 6) + content.implicitHeight
                // This line's strip of the card: the title's has the card's top, the foot's its bottom.
                Item {
                    width: parent.width
                    height: line.kind === "end" ? line.pad : parent.height
                    clip: true
                    Rectangle {
                        width: parent.width
                        y: line.kind === "title" ? 0 : -40
                        height: line.kind === "end" ? 40 + line.pad : parent.height + (line.kind === "title" ? 40 : 80)
                        radius: Theme.radius
                        color: Theme.surface
                        border.color: Theme.border
                    }
                }
                ColumnLayout {
                    id: content
                    visible: line.kind !== "end"
                    x: line.pad
                    y: line.kind === "title" ? line.pad : 6
                    width: parent.width - 2 * line.pad
                    spacing: Theme.spacingXxs
                    Label { visible: line.kind === "title"; text: line.label; textFormat: Text.PlainText; font.pixelSize: Theme.fontLead; font.weight: Font.Bold; color: Theme.textPrimary; wrapMode: Text.Wrap; Layout.fillWidth: true }
                    Label { visible: line.kind === "note"; text: line.label; textFormat: Text.PlainText; color: Theme.textSecondary; wrapMode: Text.Wrap; Layout.fillWidth: true }
                    Label { visible: line.kind === "empty"; text: "No data available"; color: Theme.textSecondary }
                    // A label-value line.
                    RowLayout {
                        visible: line.kind === "row"
                        spacing: Theme.spacingMd
                        Label {
                            Layout.fillWidth: true
                            text: line.label
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.weight: line.emphasis ? Font.Bold : Font.Normal
                            color: Theme.textPrimary
                        }
                        Label {
                            text: line.value
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignRight
                            font.weight: line.emphasis ? Font.Bold : Font.Normal
                            color: Theme.textPrimary
                        }
                    }
                    // An inventory row: stock figures, the value below, a rule.
                    RowLayout {
                        visible: line.inventory
                        spacing: Theme.spacingSm
                        Label { text: line.label; textFormat: Text.PlainText; font.weight: Font.Bold; wrapMode: Text.Wrap; Layout.fillWidth: true; color: Theme.textPrimary }
                        Rectangle {
                            visible: line.lowStock
                            implicitWidth: lowText.implicitWidth + 16
                            implicitHeight: 22
                            radius: 11
                            color: Theme.warningFill
                            border.color: Theme.warningBright
                            Label { id: lowText; anchors.centerIn: parent; text: "Low stock alert"; font.pixelSize: Theme.fontCaption; color: Theme.warningStrong }
                        }
                    }
                    Label { visible: line.inventory; text: "Opening stock: " + line.opening + "    Closing stock: " + line.closing; textFormat: Text.PlainText; wrapMode: Text.Wrap; Layout.fillWidth: true; color: Theme.textPrimary }
                    Label { visible: line.inventory; text: line.value; textFormat: Text.PlainText; color: Theme.textSecondary }
                    Rectangle { visible: line.inventory; Layout.fillWidth: true; Layout.preferredHeight: 1; color: Theme.border }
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
