import QtQuick
import QtQuick.Controls
import Ravelto.Core

// The icon button after a product form's barcode field: opens the barcode
// dialog (picture to save or print) for the barcode and the name as typed.
// Usable only while the barcode holds more than blanks.
AbstractButton {
    id: button
    // The form: `barcode` (text) and `openBarcodeImage()`.
    property var form: null
    readonly property bool hasBarcode: form !== null && form.barcode.trim() !== ""
    implicitWidth: Theme.touchTarget
    implicitHeight: Theme.touchTarget
    enabled: hasBarcode
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: "Generate barcode PNG"
    ToolTip.visible: hovered
    ToolTip.text: "Generate barcode PNG"
    onClicked: form.openBarcodeImage()

    background: Rectangle {
        radius: Theme.radiusControl
        color: button.hovered && button.enabled ? Theme.brandTint : Theme.surface
        border.width: button.visualFocus ? 2 : 1
        border.color: button.visualFocus ? Theme.brand : Theme.border
    }
    // A barcode drawn in bars: no font carries a barcode glyph.
    contentItem: Item {
        Row {
            anchors.centerIn: parent
            spacing: 1.5
            Repeater {
                model: [2, 1, 3, 1, 1, 2, 1, 3, 2, 1]
                delegate: Rectangle {
                    required property var modelData
                    width: modelData
                    height: 18
                    color: button.enabled ? Theme.textPrimary : Theme.textDisabled
                }
            }
        }
    }
}
