import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// "Select Customer": search by name, code, phone or e-mail; the current
// customer is marked. "Add" (when offered) opens the add-customer form; the
// customer saved there is the pick. Closes with the picked customer (its JSON map), or
// "clear" for "Clear customer". A failed load shows its message and "Try again".
DialogFrame {
    id: dialog
    objectName: "customerPicker"
    property string selectedId: ""
    property bool allowClear: false
    property bool allowAdd: false
    width: Math.min(560, parent ? parent.width - 32 : 560)
    CustomerPickerController {
        id: ctl
        selectedId: dialog.selectedId
        services: Services
        onAdded: (customer) => dialog.finish(customer)
    }
    contentItem: ColumnLayout {
        spacing: 10
        RowLayout {
            Layout.fillWidth: true
            TitleText { text: "Select Customer"; Layout.fillWidth: true }
            GlossyButton {
                objectName: "addCustomerFromPicker"
                visible: dialog.allowAdd
                variant: "outline"
                backgroundColor: Theme.surface
                foregroundColor: Theme.brand
                iconText: "+"
                label: "Add"
                nominalHeight: Theme.touchTarget
                onTriggered: ctl.addCustomer()
            }
        }
        CancelButton {
            visible: dialog.allowClear && dialog.selectedId !== ""
            objectName: "clearCustomer"
            label: "\u2716 Clear customer"
            onTriggered: dialog.finish("clear")
        }
        AppTextField {
            objectName: "customerSearch"
            Layout.fillWidth: true
            placeholderText: "Search Customer"
            onTextChanged: ctl.query = text
            Component.onCompleted: forceActiveFocus()
        }
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: dialog.parent ? dialog.parent.height / 2 : 360
            BusyIndicator { anchors.centerIn: parent; visible: ctl.loading; running: visible }
            Column {
                anchors.centerIn: parent
                visible: !ctl.loading && ctl.errorText !== ""
                spacing: Theme.spacingSm
                AppText { objectName: "customerLoadError"; text: ctl.errorText; textFormat: Text.PlainText; color: Theme.error }
                Button { objectName: "customersTryAgain"; text: "Try again"; onClicked: ctl.fetchCustomers() }
            }
            ListView {
                anchors.fill: parent
                visible: !ctl.loading && ctl.errorText === ""
                clip: true
                model: ctl.shown
                delegate: ItemDelegate {
                    required property var modelData
                    objectName: "customer-" + modelData.id
                    width: ListView.view.width
                    background: Rectangle { color: modelData.selected ? Theme.brandTint : "transparent" }
                    contentItem: RowLayout {
                        spacing: Theme.spacingMd
                        Label { text: "\u263A"; color: Theme.textSecondary }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            // Names in any script start at the left, under each other.
                            Label {
                                text: modelData.name
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                horizontalAlignment: Text.AlignLeft
                                Layout.fillWidth: true
                            }
                            Label { text: modelData.phone; textFormat: Text.PlainText; color: Theme.textSecondary; font.pixelSize: Theme.fontSmall }
                        }
                        Label { visible: modelData.selected; text: "\u2714"; color: Theme.brand }
                    }
                    onClicked: dialog.finish(ctl.customerMap(modelData.id))
                }
            }
        }
    }
}
