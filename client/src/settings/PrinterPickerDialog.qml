import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto
import Ravelto.Core

// Chooses this terminal's printer: a saved one, one found by a scan, or a
// network printer by name and address. Closes with the printer's name.
DialogFrame {
    id: dialog
    property var controller: null
    property string storeError: ""
    width: Math.min(560, parent ? parent.width - 48 : 560)
    // One height whatever the content: the dialog is centred, and grown around its centre
    // (the network form showing, a scan's results arriving) it moved the saved printers'
    // rows under a pointer about to tap one. What does not fit scrolls.
    height: Math.min(640, parent ? parent.height - 48 : 640)
    padding: Theme.spacingXl
    Connections {
        target: dialog.controller
        function onChosen(name) { dialog.finish(name) }
        function onFailed(message) { dialog.storeError = message }
    }

    contentItem: ColumnLayout {
        spacing: Theme.spacingMd
        AppText { text: "Choose a printer"; size: Theme.fontTitleLarge; font.weight: Font.Bold }
        ScrollView {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: body.implicitHeight
            contentWidth: availableWidth
            clip: true
            ColumnLayout {
                id: body
                width: scroller.availableWidth
                spacing: Theme.spacingMd
                AppText { Layout.fillWidth: true; wrapMode: Text.Wrap; color: Theme.textSecondary; text: "Select a saved printer or scan for one connected to this device." }

                SettingsSectionLabel { visible: dialog.controller.saved.length > 0; text: "Saved printers" }
                Repeater {
                    model: dialog.controller.saved
                    delegate: ItemDelegate {
                        id: savedRow
                        required property var modelData
                        required property int index
                        objectName: "savedPrinter-" + index
                        Layout.fillWidth: true
                        enabled: modelData.enabled
                        onClicked: dialog.controller.selectSaved(index)
                        contentItem: RowLayout {
                            spacing: Theme.spacingMd
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 0
                                AppText { text: savedRow.modelData.name; textFormat: Text.PlainText; font.weight: Font.DemiBold; elide: Text.ElideRight; Layout.fillWidth: true }
                                AppText { text: savedRow.modelData.subtitle; textFormat: Text.PlainText; color: Theme.textSecondary; size: Theme.fontSmall; visible: text.length > 0 }
                            }
                            ToolButton {
                                objectName: "removeSavedPrinter-" + savedRow.index
                                text: "\u2715"
                                enabled: true
                                ToolTip.visible: hovered
                                ToolTip.text: "Remove saved printer"
                                Accessible.name: "Remove saved printer"
                                onClicked: dialog.controller.removeSaved(savedRow.index)
                            }
                        }
                    }
                }

                Row {
                    spacing: Theme.spacingSm
                    Repeater {
                        model: [{ kind: "usb", label: "USB" }, { kind: "ble", label: "Bluetooth" }, { kind: "network", label: "Network" }]
                        delegate: Button {
                            required property var modelData
                            objectName: "printerKind-" + modelData.kind
                            text: modelData.label
                            checkable: true
                            checked: dialog.controller.kind === modelData.kind
                            enabled: !dialog.controller.scanning
                            highlighted: checked
                            flat: !checked
                            onClicked: dialog.controller.kind = modelData.kind
                        }
                    }
                }

                ColumnLayout {
                    visible: dialog.controller.kind === "network"
                    Layout.fillWidth: true
                    spacing: Theme.spacingSm
                    AppTextField {
                        id: nameField
                        objectName: "networkPrinterName"
                        Layout.fillWidth: true
                        label: "Network printer name"
                        placeholderText: "Network printer name"
                        hasError: dialog.controller.nameError.length > 0
                    }
                    AppText { objectName: "networkPrinterNameError"; visible: text.length > 0; text: dialog.controller.nameError; color: Theme.error; size: Theme.fontSmall }
                    AppTextField {
                        id: addressField
                        objectName: "networkPrinterAddress"
                        Layout.fillWidth: true
                        label: "Printer IP address or hostname"
                        placeholderText: "192.168.1.50"
                        hasError: dialog.controller.addressError.length > 0
                    }
                    AppText { objectName: "networkPrinterAddressError"; visible: text.length > 0; text: dialog.controller.addressError; color: Theme.error; size: Theme.fontSmall }
                    GlossyButton {
                        objectName: "saveNetworkPrinter"
                        iconText: "+"
                        label: "Save network printer"
                        nominalHeight: 46
                        onTriggered: dialog.controller.saveNetwork(nameField.text, addressField.text)
                    }
                }
                GlossyButton {
                    objectName: "scanPrinters"
                    visible: dialog.controller.kind !== "network"
                    iconText: dialog.controller.scanning ? "\u25A0" : "\u2315"
                    label: dialog.controller.scanning ? "Stop scanning" : "Scan for printers"
                    nominalHeight: 46
                    onTriggered: dialog.controller.scan()
                }
                AppText {
                    objectName: "printerPickerError"
                    Layout.fillWidth: true
                    visible: text.length > 0
                    wrapMode: Text.Wrap
                    text: dialog.storeError.length > 0 ? dialog.storeError : dialog.controller.errorMessage
                    color: Theme.error
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
                AppText { visible: dialog.controller.scanning && dialog.controller.found.length === 0; text: "Looking for printers\u2026"; color: Theme.textSecondary }
                Repeater {
                    model: dialog.controller.found
                    delegate: ItemDelegate {
                        id: foundRow
                        required property var modelData
                        required property int index
                        objectName: "foundPrinter-" + index
                        Layout.fillWidth: true
                        onClicked: dialog.controller.selectFound(index)
                        contentItem: RowLayout {
                            spacing: Theme.spacingMd
                            AppText { text: "\u25A4"; color: Theme.brand }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 0
                                AppText { text: foundRow.modelData.name; textFormat: Text.PlainText; font.weight: Font.DemiBold }
                                AppText { text: foundRow.modelData.address; textFormat: Text.PlainText; color: Theme.textSecondary; size: Theme.fontSmall }
                            }
                            AppText { text: "\u203A"; color: Theme.textSecondary }
                        }
                    }
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            CancelButton { objectName: "closePrinterPicker"; label: "Close"; onTriggered: dialog.finish(undefined) }
        }
    }
}
