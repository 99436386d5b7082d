import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto
import Ravelto.Core

// Adds or edits one kitchen printer. Checks its fields only on "Save printer"
// and closes with {name, address, port, paperWidth, copies, enabled}.
DialogFrame {
    id: dialog
    objectName: "kitchenPrinterDialog"
    property var controller: null
    property string title: ""
    property string name: ""
    property string address: ""
    property string port: "9100"
    property bool network: false
    property int paperWidth: 80
    property int copies: 1
    property bool printerEnabled: true
    property var problems: ({})
    width: Math.min(440, parent ? parent.width - 32 : 440)
    function save() {
        const p = controller.printerFormProblems(nameField.text, addressField.text, portField.text, network)
        problems = p
        if (p.name.length > 0 || p.address.length > 0 || p.port.length > 0) return
        finish({ name: nameField.text.trim(), address: addressField.text.trim(), port: portField.text.trim(),
                 paperWidth: paperWidth, copies: copies, enabled: enableSwitch.checked })
    }
    contentItem: ColumnLayout {
        spacing: Theme.spacingMd
        TitleText { text: dialog.title; Layout.fillWidth: true }
        AppTextField { id: nameField; objectName: "kitchenPrinterName"; Layout.fillWidth: true; label: "Kitchen printer name"; text: dialog.name; hasError: (dialog.problems.name || "").length > 0 }
        AppText { objectName: "kitchenPrinterNameError"; visible: text.length > 0; text: dialog.problems.name || ""; color: Theme.danger; size: Theme.fontSmall }
        RowLayout {
            visible: dialog.network
            Layout.fillWidth: true
            spacing: Theme.spacingSm
            ColumnLayout {
                Layout.fillWidth: true
                AppTextField { id: addressField; objectName: "kitchenPrinterAddress"; Layout.fillWidth: true; label: "IP address or hostname"; text: dialog.address; hasError: (dialog.problems.address || "").length > 0 }
                AppText { objectName: "kitchenPrinterAddressError"; visible: text.length > 0; text: dialog.problems.address || ""; color: Theme.danger; size: Theme.fontSmall; Layout.fillWidth: true; wrapMode: Text.Wrap }
            }
            ColumnLayout {
                Layout.preferredWidth: 110
                AppTextField { id: portField; objectName: "kitchenPrinterPort"; Layout.fillWidth: true; label: "Port"; text: dialog.port; inputMethodHints: Qt.ImhDigitsOnly; hasError: (dialog.problems.port || "").length > 0 }
                AppText { objectName: "kitchenPrinterPortError"; visible: text.length > 0; text: dialog.problems.port || ""; color: Theme.danger; size: Theme.fontSmall }
            }
        }
        AppText { text: "Paper width"; color: Theme.textSecondary; size: Theme.fontSmall }
        Row {
            spacing: Theme.spacingSm
            Repeater {
                model: [58, 80]
                delegate: KitchenButton {
                    required property int modelData
                    objectName: "kitchenPaper-" + modelData
                    text: modelData + " mm"
                    checkable: true
                    checked: dialog.paperWidth === modelData
                    highlighted: checked
                    onClicked: dialog.paperWidth = modelData
                }
            }
        }
        AppText { text: "Copies per ticket"; color: Theme.textSecondary; size: Theme.fontSmall }
        AppComboBox {
            model: [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]
            currentIndex: dialog.copies - 1
            onActivated: index => dialog.copies = index + 1
        }
        Switch { id: enableSwitch; objectName: "kitchenPrinterEnabled"; text: "Enable kitchen printer"; checked: dialog.printerEnabled }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            CancelButton { objectName: "kitchenPrinterCancel"; onTriggered: dialog.finish(undefined) }
            KitchenButton { objectName: "kitchenPrinterSave"; text: "Save printer"; highlighted: true; onClicked: dialog.save() }
        }
    }
}
