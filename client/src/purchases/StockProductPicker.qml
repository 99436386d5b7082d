import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// Picks a stock product for a purchase line: search by name or barcode, or
// scan (a scanner types the code and Enter). Closes with the product's id;
// "Add product" (for those who may create products) opens the add-product
// form, and a product saved there closes the picker with its id.
DialogFrame {
    id: dialog
    objectName: "stockProductPicker"
    property var controller: null
    width: Math.min(520, parent ? parent.width - 32 : 520)
    height: Math.min(520, parent ? parent.height - 32 : 520)

    component Chip: Rectangle {
        property alias text: chipText.text
        property color tone: Theme.textSecondary
        implicitWidth: chipText.implicitWidth + 12
        implicitHeight: chipText.implicitHeight + 4
        radius: 6
        color: Qt.rgba(tone.r, tone.g, tone.b, 0.12)
        Label { id: chipText; anchors.centerIn: parent; color: parent.tone; font.pixelSize: Theme.fontCaption; textFormat: Text.PlainText }
    }

    Connections {
        target: dialog.controller
        function onProductMade(id) { dialog.finish(id) }
    }

    contentItem: ColumnLayout {
        spacing: Theme.spacingMd
        RowLayout {
            Layout.fillWidth: true
            TitleText { text: "Select product"; Layout.fillWidth: true }
            GlossyButton {
                objectName: "pickerAddProduct"
                visible: dialog.controller.canAddProduct
                label: "Add product"
                iconText: "+"
                variant: "outline"
                backgroundColor: Theme.surface
                foregroundColor: Theme.brand
                loading: dialog.controller.addingProduct
                nominalHeight: Theme.touchTarget
                onTriggered: dialog.controller.addProduct()
            }
        }
        AppTextField {
            id: search
            objectName: "pickerSearch"
            Layout.fillWidth: true
            placeholderText: "Search or scan"
            leftPadding: 36
            focus: true
            Component.onCompleted: forceActiveFocus()
            text: dialog.controller.search
            onTextEdited: dialog.controller.search = text
            onAccepted: {
                const id = dialog.controller.submitId()
                if (id !== "") dialog.finish(id)
            }
            Label { text: "\u2637"; x: 12; anchors.verticalCenter: parent.verticalCenter; color: Theme.textSecondary }
        }
        ListView {
            id: list
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: dialog.controller.rows
            delegate: ItemDelegate {
                id: entry
                required property string key
                required property string name
                required property string barcode
                required property string costText
                required property string stockText
                required property string stockTone
                required property string imageUrl
                objectName: "pickerProduct-" + name
                width: ListView.view.width
                onClicked: dialog.finish(key)
                contentItem: RowLayout {
                    spacing: Theme.spacingMd
                    ProductImage {
                        Layout.preferredWidth: 44
                        Layout.preferredHeight: 44
                        name: entry.name
                        imageUrl: entry.imageUrl
                        initialsSize: 16
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label { Layout.fillWidth: true; text: entry.name; font.weight: Font.DemiBold; elide: Text.ElideRight; textFormat: Text.PlainText }
                        Row {
                            spacing: 6
                            Chip { visible: entry.barcode !== ""; text: entry.barcode }
                            Chip { text: entry.costText }
                            Chip {
                                text: entry.stockText
                                tone: entry.stockTone === "danger" ? Theme.danger : entry.stockTone === "warning" ? Theme.warning : Theme.success
                            }
                        }
                    }
                }
            }
            AppText {
                anchors.centerIn: parent
                visible: list.count === 0
                text: "No matching stock products"
                color: Theme.textSecondary
            }
        }
    }
}
