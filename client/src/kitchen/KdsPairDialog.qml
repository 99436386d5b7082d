import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto
import Ravelto.Core

// Pairs a kitchen screen: the address it opens (text and QR code), the
// six-digit code it types, and the state of the pairing. A click beside it
// does not close it.
DialogFrame {
    id: dialog
    objectName: "kdsPairDialog"
    property var controller: null
    readonly property var c: controller
    closePolicy: Popup.CloseOnEscape
    width: Math.min(620, parent ? parent.width - 32 : 620)
    Component.onCompleted: controller.start()
    function done() { dialog.finish(controller.answer()) }
    contentItem: ColumnLayout {
        spacing: Theme.spacingMd
        RowLayout {
            Layout.fillWidth: true
            TitleText { text: "Pair a Kitchen Screen"; Layout.fillWidth: true }
            ToolButton { objectName: "closeKdsPair"; text: "\u2715"; ToolTip.visible: hovered; ToolTip.text: "Close"; Accessible.name: "Close"; onClicked: dialog.done() }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spacingLg
            ColumnLayout {
                Layout.fillWidth: true
                spacing: Theme.spacingSm
                AppText { Layout.fillWidth: true; wrapMode: Text.Wrap; text: "\u2460  On the kitchen screen, open this address in a browser"; font.weight: Font.DemiBold }
                RowLayout {
                    visible: !dialog.c.editingAddress
                    Layout.fillWidth: true
                    TextEdit { objectName: "kdsAddress"; Layout.fillWidth: true; readOnly: true; selectByMouse: true; font.family: "monospace"; font.pixelSize: Theme.fontLead; text: dialog.c.address.length > 0 ? dialog.c.address : "\u2026"; color: Theme.textPrimary }
                    ToolButton { objectName: "editKdsAddress"; text: "\u270E"; ToolTip.visible: hovered; ToolTip.text: "Change address"; Accessible.name: "Change address"; onClicked: { addressField.text = dialog.c.address; dialog.c.editAddress(); addressField.forceActiveFocus() } }
                    Button { objectName: "copyKdsAddress"; enabled: dialog.c.address.length > 0; text: dialog.c.copied ? "\u2713 Copied" : "\u2750 Copy"; onClicked: dialog.c.copyAddress() }
                }
                RowLayout {
                    visible: dialog.c.editingAddress
                    Layout.fillWidth: true
                    AppTextField { id: addressField; objectName: "kdsAddressField"; Layout.fillWidth: true; placeholderText: "http://192.168.1.10:3171"; onAccepted: dialog.c.saveAddress(text) }
                    Button { objectName: "saveKdsAddress"; text: "Save"; onClicked: dialog.c.saveAddress(addressField.text) }
                }
                AppText { Layout.fillWidth: true; wrapMode: Text.Wrap; text: "\u2139  Make sure the screen is on the same Wi-Fi as this POS."; color: Theme.textSecondary; size: Theme.fontSmall }
                AppText { objectName: "kdsAddressMessage"; Layout.fillWidth: true; wrapMode: Text.Wrap; visible: dialog.c.message.length > 0 && dialog.c.phase !== "failed"; text: dialog.c.message; color: Theme.danger; size: Theme.fontSmall }
                AppText { text: "\u2461  Enter this pairing code"; font.weight: Font.DemiBold }
                BusyIndicator { visible: dialog.c.phase === "loading"; running: visible; implicitWidth: 32; implicitHeight: 32 }
                AppText { objectName: "kdsCodeFailure"; visible: dialog.c.phase === "failed"; text: dialog.c.message.length > 0 ? dialog.c.message : "Could not create a code."; color: Theme.danger; wrapMode: Text.Wrap; Layout.fillWidth: true }
                AppText {
                    objectName: "kdsCode"
                    visible: dialog.c.phase === "waiting" || dialog.c.phase === "paired" || dialog.c.phase === "expired"
                    text: dialog.c.codeText
                    font.family: "monospace"
                    font.pixelSize: Theme.fontDisplay
                    font.weight: Font.Bold
                    font.letterSpacing: 6
                    font.strikeout: dialog.c.phase === "expired"
                    color: dialog.c.phase === "expired" ? Theme.textDisabled : Theme.textPrimary
                    Accessible.name: dialog.c.codeSpoken
                }
                AppText { Layout.fillWidth: true; wrapMode: Text.Wrap; text: "\u2462  The screen appears here once it's paired. Then choose its station."; font.weight: Font.DemiBold }
            }
            Rectangle {
                Layout.alignment: Qt.AlignTop
                width: 168; height: 168
                color: Theme.paper
                visible: dialog.c.address.length > 0
                BarcodeImage {
                    objectName: "kdsAddressQr"
                    anchors.fill: parent
                    symbology: BarcodeImage.QrCode
                    text: dialog.c.address
                    quietZone: 4
                    darkColor: Theme.ink
                    lightColor: Theme.paper
                    Accessible.role: Accessible.Graphic
                    Accessible.name: "QR code of the address " + dialog.c.address
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Rectangle { width: 10; height: 10; radius: 5; color: dialog.c.statusTone === "good" ? Theme.success : dialog.c.statusTone === "warning" ? Theme.warning : Theme.neutral }
            AppText { objectName: "kdsPairStatus"; Layout.fillWidth: true; text: dialog.c.statusText; textFormat: Text.PlainText; Accessible.role: Accessible.AlertMessage; Accessible.name: text }
            GlossyButton { objectName: "kdsNewCode"; visible: dialog.c.phase === "expired" || dialog.c.phase === "failed"; variant: "ghost"; backgroundColor: Theme.surface; foregroundColor: Theme.brand; nominalHeight: Theme.touchTarget; label: "Get a new code"; onTriggered: dialog.c.newCode() }
            KitchenButton { objectName: "kdsPairDone"; text: "Done"; highlighted: true; onClicked: dialog.done() }
        }
    }
}
