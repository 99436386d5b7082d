import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// Uploads an .xlsx workbook of products for the server to import, in named
// stages with a progress bar, and shows the result coloured by its outcome
// with every failing row and the server's reason. A clean import closes the
// dialog shortly after; with failed rows it stays open to be read. The title
// with Close stays at the top and the import button at the foot while the
// rest scrolls between them, so reading a long list of failed rows never
// takes either out of sight.
DialogFrame {
    id: dialog
    objectName: "importProductsDialog"
    property var controller: null
    readonly property var ctl: controller
    width: Math.min(540, parent ? parent.width - 32 : 540)
    height: Math.min(implicitHeight, parent ? parent.height * 0.82 : 680)
    closePolicy: ctl.importing ? Popup.NoAutoClose : (Popup.CloseOnEscape | Popup.CloseOnPressOutside)
    property bool fieldsShown: false
    Connections {
        target: dialog.ctl
        function onFinished() { if (dialog.visible) dialog.finish(true) }
    }

    contentItem: ColumnLayout {
        spacing: Theme.spacingMd
        RowLayout {
            Layout.fillWidth: true
            TitleText { text: "Import Products"; Layout.fillWidth: true }
            ToolButton {
                objectName: "importClose"
                text: "\u2715"
                enabled: !dialog.ctl.importing
                ToolTip.visible: hovered
                ToolTip.text: "Close"
                onClicked: dialog.finish(undefined)
            }
        }
        FormScrollView {
            id: scroller
            objectName: "importScroller"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: contentHeight
            Layout.minimumHeight: Math.min(contentHeight, 2 * Theme.touchTarget)
            spacing: Theme.spacingMd
            AppText {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                color: Theme.textSecondary
                text: "Upload an .xlsx file with a Name and Price for each row. For sizes or other options, repeat the product name and category and enter a different Variant on each row. The first option is the default."
            }

            // ---- supported fields ----
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: fieldsColumn.implicitHeight + 16
                radius: Theme.radius
                color: Theme.surfaceMuted
                ColumnLayout {
                    id: fieldsColumn
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 8
                    spacing: 4
                    ItemDelegate {
                        objectName: "importFieldsToggle"
                        Layout.fillWidth: true
                        onClicked: dialog.fieldsShown = !dialog.fieldsShown
                        contentItem: ColumnLayout {
                            spacing: 2
                            RowLayout {
                                Label { text: "Supported fields"; font.weight: Font.Bold; Layout.fillWidth: true }
                                Label { text: dialog.fieldsShown ? "\u25B4" : "\u25BE" }
                            }
                            Label {
                                Layout.fillWidth: true
                                wrapMode: Text.Wrap
                                text: "Required: Name, Price. Optional columns can be added in any order."
                                color: Theme.textSecondary
                                font.pixelSize: Theme.fontSmall
                            }
                        }
                    }
                    Repeater {
                        model: dialog.fieldsShown ? dialog.ctl.supportedFields : []
                        delegate: RowLayout {
                            required property var modelData
                            Layout.fillWidth: true
                            Layout.leftMargin: 12
                            spacing: 8
                            Label { text: modelData.name; font.weight: Font.Bold; Layout.preferredWidth: 136 }
                            Label { text: modelData.need; color: modelData.required ? Theme.success : Theme.textSecondary; Layout.preferredWidth: 64; font.pixelSize: Theme.fontSmall }
                            Label { text: modelData.description; wrapMode: Text.Wrap; Layout.fillWidth: true; font.pixelSize: Theme.fontSmall }
                        }
                    }
                }
            }

            GlossyButton {
                objectName: "import-download-sample"
                Layout.alignment: Qt.AlignRight
                variant: "ghost"
                backgroundColor: Theme.surface
                foregroundColor: Theme.brand
                nominalHeight: Theme.touchTarget
                enabled: !dialog.ctl.importing
                label: "\u2913 Download sample Excel"
                onTriggered: dialog.ctl.downloadSample()
            }

            // ---- file card ----
            ItemDelegate {
                objectName: "importChooseFile"
                Layout.fillWidth: true
                implicitHeight: 72
                enabled: !dialog.ctl.importing
                onClicked: dialog.ctl.pickFile()
                background: Rectangle { radius: Theme.radius; color: Theme.inputFill; border.color: Theme.border }
                contentItem: RowLayout {
                    spacing: Theme.spacingMd
                    Label { text: "\u2630"; font.pixelSize: Theme.fontTitle }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label { objectName: "importFileName"; text: dialog.ctl.hasFile ? dialog.ctl.fileName : "Choose an Excel file"; font.weight: Font.Bold; elide: Text.ElideMiddle; Layout.fillWidth: true }
                        Label { objectName: "importFileDetail"; text: dialog.ctl.fileDetail; color: Theme.textSecondary; font.pixelSize: Theme.fontSmall; elide: Text.ElideRight; Layout.fillWidth: true }
                    }
                    Label { text: "\u2912"; font.pixelSize: Theme.fontTitle; color: Theme.textSecondary }
                }
            }

            // ---- progress ----
            Rectangle {
                objectName: "importProgressCard"
                visible: dialog.ctl.stageTitle !== ""
                Layout.fillWidth: true
                implicitHeight: progressColumn.implicitHeight + 24
                radius: Theme.radius
                color: dialog.ctl.completed ? Theme.successFill : Theme.surfaceMuted
                border.color: Theme.border
                ColumnLayout {
                    id: progressColumn
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 12
                    spacing: 6
                    RowLayout {
                        spacing: 8
                        Label {
                            text: dialog.ctl.completed ? "\u25A3" : "\u2601"
                            font.pixelSize: Theme.fontTitle
                            color: dialog.ctl.completed ? Theme.success : Theme.brand
                            Behavior on color { ColorAnimation { duration: 260 } }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label { objectName: "importStageTitle"; text: dialog.ctl.stageTitle; font.weight: Font.Bold }
                            Label { objectName: "importStageDetail"; visible: text !== ""; text: dialog.ctl.stageDetail; color: Theme.textSecondary; wrapMode: Text.Wrap; Layout.fillWidth: true }
                        }
                    }
                    ProgressBar {
                        objectName: "importProgressBar"
                        Layout.fillWidth: true
                        implicitHeight: 8
                        indeterminate: dialog.ctl.progress < 0
                        value: Math.max(0, dialog.ctl.progress)
                    }
                }
            }

            // ---- result ----
            Rectangle {
                objectName: "importResultBox"
                visible: dialog.ctl.resultMessage !== ""
                Layout.fillWidth: true
                implicitHeight: resultColumn.implicitHeight + 24
                radius: Theme.radius
                color: dialog.ctl.outcomeFill
                ColumnLayout {
                    id: resultColumn
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 12
                    spacing: 4
                    AppText {
                        objectName: "importResult"
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: dialog.ctl.resultMessage
                        font.weight: Font.Bold
                        color: dialog.ctl.outcomeColor
                        Accessible.role: Accessible.AlertMessage
                        Accessible.name: text
                    }
                    Repeater {
                        model: dialog.ctl.errorLines
                        delegate: AppText {
                            required property var modelData
                            required property int index
                            objectName: "importRowError-" + index
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            text: modelData
                            color: Theme.danger
                            size: Theme.fontSmall
                        }
                    }
                }
            }
        }
        GlossyButton {
            objectName: "importSubmit"
            Layout.fillWidth: true
            nominalHeight: Theme.touchTarget
            label: dialog.ctl.importing ? "Importing..." : "Upload & Import"
            loading: dialog.ctl.importing && dialog.ctl.progress < 0
            enabled: dialog.ctl.canImport
            onTriggered: dialog.ctl.importFile()
        }
    }
}
