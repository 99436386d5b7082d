import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The More page's Bar Code Generator module: the products that have a barcode,
// searched by name or barcode; a row opens that product's barcode dialog.
Item {
    id: page
    objectName: "barcodeGeneratorPage"

    BarcodeGeneratorController {
        id: ctl
        services: Services
    }
    ProductBarcodeOpener {
        id: opener
        services: Services
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.spacingXl
        spacing: Theme.spacingMd

        TitleText {
            text: "Bar Code Generator"
            Layout.fillWidth: true
        }
        AppText {
            text: "Choose a product with a barcode to print or download it."
            color: Theme.textSecondary
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
        }
        AppTextField {
            id: search
            objectName: "barcodeSearch"
            label: "Search products"
            placeholderText: "Name or barcode"
            leftPadding: 40
            Layout.fillWidth: true
            Layout.maximumWidth: 420
            onTextChanged: ctl.query = text
            AppText {
                anchors.left: parent.left
                anchors.leftMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                text: "\u2315"
                color: Theme.textMuted
                size: Theme.fontTitle
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                anchors.centerIn: parent
                running: ctl.loading
                visible: ctl.loading
            }
            AppText {
                objectName: "barcodeProductsFailed"
                anchors.centerIn: parent
                visible: !ctl.loading && ctl.failed
                text: "Unable to load products"
                color: Theme.dangerStrong
            }
            AppText {
                objectName: "barcodeProductsEmpty"
                anchors.centerIn: parent
                visible: !ctl.loading && !ctl.failed && ctl.rows.length === 0
                text: ctl.emptyText
                color: Theme.textSecondary
            }
            ListView {
                id: list
                objectName: "barcodeProductList"
                anchors.fill: parent
                clip: true
                visible: !ctl.loading && !ctl.failed
                model: ctl.rows
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                delegate: ItemDelegate {
                    id: row
                    required property var modelData
                    required property int index
                    objectName: "barcodeRow-" + index
                    width: ListView.view.width
                    height: 64
                    onClicked: opener.open(modelData.barcode, modelData.name)
                    contentItem: RowLayout {
                        spacing: Theme.spacingMd
                        AppText {
                            text: "\u2016\u2502\u2016"
                            color: Theme.brand
                            size: Theme.fontTitle
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            AppText {
                                Layout.fillWidth: true
                                text: row.modelData.name
                                font.weight: Font.DemiBold
                                elide: Text.ElideRight
                            }
                            AppText {
                                Layout.fillWidth: true
                                text: row.modelData.barcode
                                color: Theme.textSecondary
                                size: Theme.fontSmall
                                elide: Text.ElideRight
                            }
                        }
                        AppText {
                            text: "\u203A"
                            color: Theme.textMuted
                            size: Theme.fontTitle
                        }
                    }
                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 1
                        color: Theme.divider
                        visible: row.index < list.count - 1
                    }
                }
            }
        }
    }
}
