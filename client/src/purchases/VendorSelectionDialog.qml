import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// Picks the vendor of a purchase: closes with the vendor's id, or with
// nothing when dismissed. "Vendors" opens the vendors sidebar above it.
DialogFrame {
    id: dialog
    objectName: "vendorSelection"
    property var controller: null
    width: Math.min(500, parent ? parent.width - 32 : 500)
    height: Math.min(560, parent ? parent.height - 48 : 560)

    contentItem: ColumnLayout {
        spacing: Theme.spacingMd
        RowLayout {
            Layout.fillWidth: true
            TitleText { text: "Select Vendor"; Layout.fillWidth: true }
            GlossyButton {
                objectName: "openVendors"
                variant: "ghost"
                backgroundColor: Theme.surface
                foregroundColor: Theme.brand
                label: "Vendors"
                iconText: "\u2302"
                nominalHeight: 40
                onTriggered: dialog.controller.openVendors()
            }
        }
        AppTextField {
            objectName: "vendorSearch"
            Layout.fillWidth: true
            placeholderText: "Search vendors..."
            leftPadding: 36
            text: dialog.controller.query
            onTextEdited: dialog.controller.query = text
            Label { text: "\u2315"; x: 12; anchors.verticalCenter: parent.verticalCenter; color: Theme.textSecondary }
        }
        ListView {
            id: list
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: Theme.spacingSm
            model: dialog.controller.rows
            delegate: ItemDelegate {
                id: entry
                required property string key
                required property string name
                required property string initial
                required property string phone
                readonly property bool chosen: key === dialog.controller.chosenId
                objectName: "vendorOption-" + name
                width: ListView.view.width
                onClicked: dialog.finish(key)
                background: Rectangle {
                    radius: Theme.radius
                    color: entry.hovered ? Theme.surfaceTinted : Theme.surface
                    border.width: entry.chosen ? 2 : 1
                    border.color: entry.chosen ? Theme.brand : Theme.border
                }
                contentItem: RowLayout {
                    spacing: Theme.spacingMd
                    Rectangle {
                        Layout.preferredWidth: 36
                        Layout.preferredHeight: 36
                        radius: 18
                        color: Theme.brandTint
                        Label { anchors.centerIn: parent; text: entry.initial; color: Theme.brand; font.weight: Font.Bold }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Label { Layout.fillWidth: true; text: entry.name; font.weight: Font.Bold; elide: Text.ElideRight; textFormat: Text.PlainText }
                        Label { text: entry.phone; color: Theme.textSecondary; font.pixelSize: Theme.fontSmall; textFormat: Text.PlainText }
                    }
                    Label { visible: entry.chosen; text: "\u2713"; color: Theme.brand; font.pixelSize: Theme.fontTitle }
                }
            }
            AppText {
                anchors.centerIn: parent
                visible: list.count === 0
                text: "No vendors found"
                color: Theme.textSecondary
            }
        }
    }
}
