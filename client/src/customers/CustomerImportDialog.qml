import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// Uploads an .xlsx or .csv sheet of customers and shows what the server made
// of it: the count line coloured by outcome and every refused row with the
// server's reason. The dialog stays open after an import so that it can be read.
// The title stays at the top and Close with Import at the foot while the rest
// scrolls between them, its bar shown, so a long list of refused rows never
// takes the buttons out of sight.
DialogFrame {
    id: dialog
    objectName: "customerImportDialog"
    property var controller: null
    readonly property var ctl: controller
    width: Math.min(500, parent ? parent.width - 32 : 500)
    height: Math.min(implicitHeight, parent ? parent.height * 0.85 : 640)
    property bool sampleBar: false
    Timer { id: sampleTimer; interval: 4000; onTriggered: dialog.sampleBar = false }
    Connections {
        target: dialog.ctl
        function onSampleSaved() { dialog.sampleBar = true; sampleTimer.restart() }
    }

    contentItem: ColumnLayout {
        spacing: Theme.spacingMd
        RowLayout {
            spacing: Theme.spacingMd
            Rectangle {
                width: 44; height: 44; radius: Theme.radius
                color: Theme.brandTint
                Label { anchors.centerIn: parent; text: "\u2912"; color: Theme.brand; font.pixelSize: Theme.fontTitle }
            }
            TitleText { text: "Import Customers" }
        }
        FormScrollView {
            objectName: "importScroller"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: contentHeight
            Layout.minimumHeight: Math.min(contentHeight, 2 * Theme.touchTarget)
            spacing: Theme.spacingMd
            barAlwaysShown: true
            AppText { text: "Add customers from an Excel or CSV file."; color: Theme.textSecondary; Layout.fillWidth: true }
            ItemDelegate {
                objectName: "chooseImportFile"
                Layout.fillWidth: true
                implicitHeight: 64
                enabled: !dialog.ctl.importing
                background: Rectangle { radius: Theme.radius; color: Theme.inputFill; border.color: Theme.border }
                onClicked: dialog.ctl.pickFile()
                contentItem: RowLayout {
                    spacing: Theme.spacingMd
                    Label { text: "\u2630"; font.pixelSize: Theme.fontTitle }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label { objectName: "importFileName"; text: dialog.ctl.hasFile ? dialog.ctl.fileName : "Choose file"; font.weight: Font.Bold; elide: Text.ElideMiddle; Layout.fillWidth: true }
                        Label { text: dialog.ctl.hasFile ? "Ready to import" : ".xlsx or .csv"; color: Theme.textSecondary; font.pixelSize: Theme.fontSmall }
                    }
                    Label { text: "\u203A"; font.pixelSize: Theme.fontTitle; color: Theme.textSecondary }
                }
            }
            GlossyButton {
                objectName: "downloadImportSample"
                variant: "ghost"
                backgroundColor: Theme.surface
                foregroundColor: Theme.brand
                nominalHeight: Theme.touchTarget
                label: "\u2913 Download sample Excel"
                enabled: !dialog.ctl.savingSample
                onTriggered: dialog.ctl.downloadSample()
            }
            GlossyButton {
                id: fieldsToggle
                objectName: "supportedFieldsToggle"
                checkable: true
                variant: "ghost"
                backgroundColor: Theme.surface
                foregroundColor: Theme.brand
                nominalHeight: Theme.touchTarget
                label: (checked ? "\u25BE" : "\u25B8") + " Supported fields"
            }
            Flow {
                visible: fieldsToggle.checked
                Layout.fillWidth: true
                spacing: 6
                Repeater {
                    model: dialog.ctl.supportedFields
                    delegate: Rectangle {
                        required property var modelData
                        radius: 12
                        color: Theme.surfaceMuted
                        width: chip.implicitWidth + 20
                        height: 28
                        Label { id: chip; anchors.centerIn: parent; text: modelData; font.pixelSize: Theme.fontSmall }
                    }
                }
            }
            AppText {
                objectName: "importMessage"
                visible: dialog.ctl.message !== ""
                text: dialog.ctl.message
                color: Theme.danger
                Layout.fillWidth: true
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
            ColumnLayout {
                visible: dialog.ctl.hasResult
                Layout.fillWidth: true
                spacing: 4
                AppText {
                    objectName: "importResult"
                    text: dialog.ctl.resultText
                    font.weight: Font.Bold
                    color: dialog.ctl.outcomeColor
                    Layout.fillWidth: true
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
                Repeater {
                    model: dialog.ctl.errorLines
                    delegate: AppText {
                        required property var modelData
                        required property int index
                        objectName: "importRowError-" + index
                        text: modelData
                        color: Theme.danger
                        size: Theme.fontSmall
                        Layout.fillWidth: true
                    }
                }
                AppText {
                    objectName: "importMoreErrors"
                    visible: dialog.ctl.moreErrorsText !== ""
                    text: dialog.ctl.moreErrorsText
                    color: Theme.textSecondary
                    size: Theme.fontSmall
                }
            }
            Rectangle {
                visible: dialog.sampleBar
                objectName: "sampleSavedBar"
                Layout.fillWidth: true
                implicitHeight: 40
                radius: Theme.radius
                color: Theme.successFill
                Label { anchors.centerIn: parent; text: "Sample Excel saved"; color: Theme.success }
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: Theme.spacingMd
            CancelButton {
                objectName: "closeImport"
                label: dialog.ctl.hasResult ? "Close" : "Cancel"
                enabled: !dialog.ctl.importing
                onTriggered: dialog.finish(undefined)
            }
            GlossyButton {
                objectName: "startImport"
                label: dialog.ctl.importing ? "Importing\u2026" : "Import"
                loading: dialog.ctl.importing
                enabled: dialog.ctl.canImport
                nominalHeight: Theme.touchTarget
                onTriggered: dialog.ctl.importFile()
            }
        }
    }
}
