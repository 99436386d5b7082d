import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// "Select Product": the whole catalogue with a search by name or barcode.
// Closes with the picked product's id; the caller adds it.
DialogFrame {
    id: dialog
    objectName: "productPicker"
    width: Math.min(560, parent ? parent.width - 32 : 560)
    ProductPickerController { id: ctl; services: Services }
    contentItem: ColumnLayout {
        spacing: 10
        TitleText { text: "Select Product" }
        AppTextField {
            objectName: "productSearch"
            Layout.fillWidth: true
            placeholderText: "Search Product"
            onTextChanged: ctl.query = text
            // Enter takes the first product the search leaves (a scanned
            // barcode ends with Enter); with none left it does nothing.
            onAccepted: if (ctl.shown.length > 0) dialog.finish(ctl.shown[0].id)
            Component.onCompleted: forceActiveFocus()
        }
        ListView {
            Layout.fillWidth: true
            Layout.preferredHeight: dialog.parent ? dialog.parent.height / 2 : 360
            clip: true
            model: ctl.shown
            delegate: ItemDelegate {
                required property var modelData
                objectName: "pick-product-" + modelData.id
                width: ListView.view.width
                contentItem: RowLayout {
                    spacing: Theme.spacingMd
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        // Long names take a second line; names in any script start at the left.
                        Label {
                            text: modelData.name
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            horizontalAlignment: Text.AlignLeft
                            Layout.fillWidth: true
                        }
                        Label {
                            visible: text.length > 0
                            text: modelData.barcode
                            textFormat: Text.PlainText
                            color: Theme.textSecondary
                            font.pixelSize: Theme.fontSmall
                        }
                    }
                    Rectangle {
                        radius: Theme.radiusSm
                        color: Theme.brand
                        implicitWidth: price.implicitWidth + 12
                        implicitHeight: price.implicitHeight + 6
                        CurrencyText { id: price; anchors.centerIn: parent; amount: modelData.price; color: Theme.onBrand; size: Theme.fontLabel; symbolSize: 11 }
                    }
                }
                onClicked: dialog.finish(modelData.id)
                Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border }
            }
        }
    }
}
