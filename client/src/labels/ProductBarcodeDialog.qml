import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// One product's barcode drawn large, to print on the receipt printer as a
// label or to save as a PNG file. Opened through ProductBarcodeOpener, which
// has already refused a blank barcode or one Code 128 cannot carry.
DialogFrame {
    id: dialog
    property string barcode: ""
    property string productName: ""
    readonly property bool busy: ctl.saving || ctl.printing
    width: Math.min(580 + 2 * padding, parent ? parent.width - 32 : 620)
    // Closing waits for a save or a print to end.
    closePolicy: busy ? Popup.NoAutoClose : (Popup.CloseOnEscape | Popup.CloseOnPressOutside)

    ProductBarcodeDialogController {
        id: ctl
        services: Services
        image: barcodeImage
        productName: dialog.productName
    }

    contentItem: Flickable {
        objectName: "productBarcodeDialog"
        implicitHeight: Math.min(column.implicitHeight, dialog.parent ? dialog.parent.height - 80 : 600)
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ColumnLayout {
            id: column
            width: dialog.availableWidth
            spacing: Theme.spacingMd
            TitleText {
                text: "Bar Code Generator"
                Layout.fillWidth: true
            }
            AppText {
                objectName: "productBarcodeName"
                visible: dialog.productName !== ""
                text: dialog.productName
                color: Theme.textMuted
                Layout.fillWidth: true
            }
            Rectangle {
                color: Theme.paper
                Layout.fillWidth: true
                Layout.maximumWidth: 480 + 48
                Layout.alignment: Qt.AlignHCenter
                implicitHeight: 180 + 36
                BarcodeImage {
                    id: barcodeImage
                    objectName: "productBarcodeImage"
                    anchors.fill: parent
                    anchors.leftMargin: 24
                    anchors.rightMargin: 24
                    anchors.topMargin: 18
                    anchors.bottomMargin: 18
                    symbology: BarcodeImage.Code128
                    text: dialog.barcode
                    textPixelSize: 17
                    textGap: 5
                    darkColor: Theme.ink
                    lightColor: Theme.paper
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.spacingSm
                Item { Layout.fillWidth: true }
                CancelButton {
                    objectName: "productBarcodeClose"
                    label: "Close"
                    enabled: !dialog.busy
                    onTriggered: dialog.finish(undefined)
                }
                GlossyButton {
                    objectName: "productBarcodePrint"
                    variant: "outline"
                    backgroundColor: Theme.surface
                    foregroundColor: Theme.brand
                    label: ctl.printing ? "Printing\u2026" : "Print"
                    nominalHeight: Theme.touchTarget
                    enabled: !dialog.busy
                    onTriggered: ctl.print()
                }
                GlossyButton {
                    objectName: "productBarcodeDownload"
                    label: ctl.saving ? "Saving\u2026" : "\u2913  Download PNG"
                    nominalHeight: Theme.touchTarget
                    enabled: !dialog.busy
                    onTriggered: ctl.downloadPng()
                }
            }
        }
    }
}
