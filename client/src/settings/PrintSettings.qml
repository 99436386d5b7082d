import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto
import Ravelto.Core

// The "Printer & Drawer" tab: the receipt printer, the paper width, the
// drawer switch, the two tests, and the sample receipt beside or below.
GridLayout {
    id: tab
    objectName: "printSettings"
    columns: width >= 940 ? 2 : 1
    columnSpacing: Theme.spacingXl
    rowSpacing: Theme.spacingXl

    PrintSettingsController {
        id: ctl
        services: Services
    }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        spacing: Theme.spacingLg

        // ---- printer ----
        SettingsCard {
            Layout.fillWidth: true
            ColumnLayout {
                width: parent.width
                spacing: Theme.spacingMd
                RowLayout {
                    Layout.fillWidth: true
                    spacing: Theme.spacingMd
                    CallerIdIconTile { iconText: "\u25A4" }
                    Row {
                        id: titleRow
                        Layout.fillWidth: true
                        spacing: Theme.spacingSm
                        AppText {
                            objectName: "printerTitle"
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.min(implicitWidth, titleRow.width - (badge.visible ? badge.width + titleRow.spacing : 0))
                            text: ctl.printerTitle
                            textFormat: Text.PlainText
                            size: Theme.fontLead
                            font.weight: Font.Bold
                            elide: Text.ElideRight
                        }
                        SettingsBadge {
                            id: badge
                            objectName: "printerBadge"
                            anchors.verticalCenter: parent.verticalCenter
                            visible: ctl.printerChosen
                            label: ctl.badgeText
                        }
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    visible: ctl.address.length > 0
                    TextEdit {
                        objectName: "printerAddress"
                        Layout.fillWidth: true
                        text: ctl.address
                        readOnly: true
                        selectByMouse: true
                        textFormat: TextEdit.PlainText
                        font.family: "monospace"
                        font.pixelSize: Theme.fontBody
                        color: Theme.textPrimary
                    }
                    ToolButton {
                        objectName: "copyPrinterAddress"
                        text: "Copy"
                        ToolTip.visible: hovered
                        ToolTip.text: "Copy printer address"
                        Accessible.name: "Copy printer address"
                        onClicked: ctl.copyAddress()
                    }
                }
                AppText {
                    objectName: "printerHint"
                    visible: ctl.address.length === 0
                    text: "Choose a printer to start printing receipts."
                    color: Theme.textSecondary
                }
                Flow {
                    Layout.fillWidth: true
                    spacing: Theme.spacingMd
                    GlossyButton {
                        objectName: "choosePrinter"
                        variant: "outline"
                        backgroundColor: Theme.surface
                        foregroundColor: Theme.textPrimary
                        label: ctl.printerChosen ? "Change printer" : "Choose printer"
                        nominalHeight: 46
                        onTriggered: ctl.choosePrinter()
                    }
                    GlossyButton {
                        objectName: "testPrint"
                        label: ctl.printing ? "Printing\u2026" : "Test print"
                        nominalHeight: 46
                        enabled: ctl.printerChosen && !ctl.printing && !ctl.pulsing
                        onTriggered: ctl.testPrint()
                    }
                }
            }
        }

        // ---- receipt ----
        SettingsCard {
            Layout.fillWidth: true
            ColumnLayout {
                width: parent.width
                spacing: Theme.spacingMd
                SettingsSectionLabel { text: "Printer type" }
                Rectangle {
                    Layout.preferredWidth: typeRow.implicitWidth + 8
                    Layout.preferredHeight: 52
                    radius: Theme.radius
                    color: Theme.surfaceSunken
                    Row {
                        id: typeRow
                        anchors.centerIn: parent
                        spacing: 4
                        SettingsChoiceTile { objectName: "printerTypeThermal"; label: "Thermal"; iconText: "\u2630"; selected: true }
                        SettingsChoiceTile {
                            objectName: "printerTypeInkjet"
                            label: "Inkjet"
                            iconText: "\u25A4"
                            actionable: false
                            HoverHandler { id: inkjetHover }
                            ToolTip.visible: inkjetHover.hovered
                            ToolTip.text: "Inkjet printing is not supported yet"
                        }
                    }
                }
                SettingsSectionLabel { text: "Paper width" }
                Rectangle {
                    Layout.preferredWidth: paperRow.implicitWidth + 8
                    Layout.preferredHeight: 52
                    radius: Theme.radius
                    color: Theme.surfaceSunken
                    Row {
                        id: paperRow
                        anchors.centerIn: parent
                        spacing: 4
                        Repeater {
                            model: ["58mm", "72mm", "80mm"]
                            delegate: SettingsChoiceTile {
                                required property string modelData
                                objectName: "paper-" + modelData
                                label: modelData
                                selected: ctl.paperSize === modelData
                                onClicked: ctl.setPaperSize(modelData)
                            }
                        }
                    }
                }
            }
        }

        // ---- drawer ----
        SettingsCard {
            Layout.fillWidth: true
            ColumnLayout {
                width: parent.width
                spacing: Theme.spacingMd
                RowLayout {
                    Layout.fillWidth: true
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        AppText { text: "Open drawer after printing"; font.weight: Font.DemiBold }
                        AppText { Layout.fillWidth: true; wrapMode: Text.Wrap; text: "Drawer must be plugged into the printer\u2019s RJ11 port"; color: Theme.textSecondary; size: Theme.fontSmall }
                    }
                    Switch {
                        objectName: "openDrawerSwitch"
                        checked: ctl.openDrawerAfterPrint
                        Accessible.name: "Open drawer after printing"
                        onToggled: ctl.setOpenDrawerAfterPrint(checked)
                    }
                }
                Rectangle { Layout.fillWidth: true; height: 1; color: Theme.divider }
                RowLayout {
                    Layout.fillWidth: true
                    AppText { Layout.fillWidth: true; text: "Not opening? Send a test pulse."; color: Theme.textSecondary; wrapMode: Text.Wrap }
                    GlossyButton {
                        objectName: "testDrawer"
                        variant: "outline"
                        backgroundColor: Theme.surface
                        foregroundColor: Theme.textPrimary
                        iconText: "\u2338"
                        label: ctl.pulsing ? "Sending pulse\u2026" : "Test drawer"
                        nominalHeight: 46
                        enabled: ctl.printerChosen && !ctl.printing && !ctl.pulsing
                        onTriggered: ctl.testDrawer()
                    }
                }
            }
        }
    }

    ReceiptPreview {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        Layout.preferredWidth: tab.columns === 2 ? 480 : -1
        Layout.maximumWidth: tab.columns === 2 ? 500 : 100000
        paperSize: ctl.paperSize
    }
}
