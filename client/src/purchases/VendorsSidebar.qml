import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The shop's vendors: a searchable list, and the form that adds or edits one.
// Deleting a vendor marks it inactive after a confirmation.
PurchaseSidebarFrame {
    id: sidebar
    objectName: "vendorsSidebar"
    property var controller: null
    title: "Vendors"
    closeName: "vendorsClose"
    width: parent ? parent.width * 0.4 : 480
    Component.onCompleted: controller.start()

    component Field: ColumnLayout {
        id: field
        property alias name: input.objectName
        property alias label: input.placeholderText
        property string key: ""
        property string error: ""
        property int hints: Qt.ImhNone
        Layout.fillWidth: true
        spacing: Theme.spacingXxs
        AppText { text: input.placeholderText; size: Theme.fontSmall; color: Theme.textSecondary }
        AppTextField {
            id: input
            Layout.fillWidth: true
            text: sidebar.controller[field.key]
            hasError: field.error !== ""
            inputMethodHints: field.hints
            enabled: !sidebar.controller.busy
            onTextEdited: sidebar.controller[field.key] = text
        }
        AppText { visible: field.error !== ""; text: field.error; color: Theme.danger; size: Theme.fontSmall }
    }

    StackLayout {
        anchors.fill: parent
        anchors.margins: Theme.spacingLg
        currentIndex: sidebar.controller.editing ? 1 : 0

        ColumnLayout {
            spacing: Theme.spacingMd
            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.spacingSm
                AppTextField {
                    objectName: "vendorsSearch"
                    Layout.fillWidth: true
                    placeholderText: "Search vendors..."
                    leftPadding: 36
                    text: sidebar.controller.query
                    onTextEdited: sidebar.controller.query = text
                    Label { text: "\u2315"; x: 12; anchors.verticalCenter: parent.verticalCenter; color: Theme.textSecondary }
                }
                GlossyButton {
                    objectName: "vendorsAdd"
                    label: "Add"
                    iconText: "+"
                    nominalHeight: Theme.touchTarget
                    onTriggered: sidebar.controller.add()
                }
            }
            ListView {
                id: list
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: sidebar.controller.rows
                delegate: ItemDelegate {
                    id: tile
                    required property string key
                    required property string name
                    required property string initial
                    required property string contact
                    objectName: "vendorTile-" + name
                    width: ListView.view.width
                    onClicked: sidebar.controller.edit(key)
                    contentItem: RowLayout {
                        spacing: Theme.spacingMd
                        Rectangle {
                            Layout.preferredWidth: 36
                            Layout.preferredHeight: 36
                            radius: 18
                            color: Theme.brandTint
                            Label { anchors.centerIn: parent; text: tile.initial; color: Theme.brand; font.weight: Font.Bold }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            Label { Layout.fillWidth: true; text: tile.name; font.weight: Font.Bold; elide: Text.ElideRight; textFormat: Text.PlainText }
                            Label { visible: tile.contact !== ""; text: tile.contact; color: Theme.textSecondary; font.pixelSize: Theme.fontSmall; textFormat: Text.PlainText }
                        }
                        ToolButton {
                            objectName: "vendorDelete-" + tile.name
                            text: "\u2715"
                            ToolTip.visible: hovered
                            ToolTip.text: "Delete"
                            onClicked: sidebar.controller.remove(tile.key)
                        }
                    }
                    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.divider }
                }
                AppText {
                    objectName: "vendorsEmpty"
                    anchors.centerIn: parent
                    visible: list.count === 0
                    text: "\u2302  " + sidebar.controller.emptyText
                    color: Theme.textSecondary
                }
            }
        }

        // The title and the buttons stay in sight; the fields between them
        // scroll (by the wheel, and to follow Tab) when the window is short.
        ColumnLayout {
            spacing: Theme.spacingMd
            RowLayout {
                ToolButton { objectName: "vendorFormBack"; text: "\u2190"; onClicked: sidebar.controller.back() }
                TitleText { text: sidebar.controller.isNew ? "Add Vendor" : "Edit Vendor"; size: Theme.fontTitle }
            }
            FormScrollView {
                objectName: "vendorFormFields"
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: Theme.spacingMd
                Field { name: "vendorName"; label: "Vendor Name *"; key: "name"; error: sidebar.controller.nameError }
                Field { name: "vendorContact"; label: "Contact Person"; key: "contactPerson" }
                Field { name: "vendorPhone"; label: "Phone"; key: "phone"; hints: Qt.ImhDialableCharactersOnly; error: sidebar.controller.phoneError }
                Field { name: "vendorEmail"; label: "Email"; key: "email"; hints: Qt.ImhEmailCharactersOnly }
                AppText { text: "Address"; size: Theme.fontSmall; color: Theme.textSecondary }
                NoteArea {
                    objectName: "vendorAddress"
                    leftPadding: 14
                    Layout.fillWidth: true
                    Layout.preferredHeight: 72
                    placeholderText: "Address"
                    text: sidebar.controller.address
                    onTextChanged: if (text !== sidebar.controller.address) sidebar.controller.address = text
                }
                Field { name: "vendorTaxNumber"; label: "Tax Number"; key: "taxNumber" }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.spacingMd
                CancelButton {
                    objectName: "vendorFormCancel"
                    Layout.fillWidth: true
                    onTriggered: sidebar.controller.back()
                }
                SubmitButton {
                    objectName: "vendorSave"
                    Layout.fillWidth: true
                    label: sidebar.controller.isNew ? "Add Vendor" : "Update Vendor"
                    loading: sidebar.controller.busy
                    onTriggered: sidebar.controller.save()
                }
            }
        }
    }
}
