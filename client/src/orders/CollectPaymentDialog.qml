import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// Takes one payment towards an order's balance: method, for cash the amount
// received (less is a part payment, more is change), then confirm. Closes
// with true once the payment is recorded.
DialogFrame {
    id: dialog
    objectName: "collectPaymentDialog"
    property var controller: null
    width: Math.min(520, parent ? parent.width - 48 : 520)
    height: Math.min(implicitHeight, parent ? parent.height * 0.92 : 700)
    padding: Theme.spacingXl
    closePolicy: controller && controller.busy ? Popup.NoAutoClose : (Popup.CloseOnEscape | Popup.CloseOnPressOutside)
    Connections { target: dialog.controller; function onFinished() { dialog.finish(true) } }

    readonly property var methods: {
        const m = [{ value: 0, label: "Cash" }, { value: 1, label: "Card" }, { value: 2, label: "Online" }]
        if (controller && controller.walletOffered) m.push({ value: 4, label: "Wallet" })
        return m
    }

    contentItem: ColumnLayout {
        spacing: 14
        RowLayout {
            Layout.fillWidth: true
            AppText { Layout.fillWidth: true; text: "Collect payment"; size: Theme.fontTitleLarge; font.weight: Font.Bold }
            ToolButton { objectName: "collectClose"; text: "\u2715"; Layout.preferredWidth: 44; Layout.preferredHeight: 44
                         enabled: !dialog.controller.busy; ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs; ToolTip.visible: hovered; ToolTip.text: "Close"; onClicked: dialog.finish(undefined) }
        }
        AppText { Layout.alignment: Qt.AlignHCenter; text: "Amount due"; color: Theme.textMuted; size: Theme.fontLabel }
        AppText { objectName: "collectDue"; Layout.alignment: Qt.AlignHCenter; text: dialog.controller.balanceText; size: Theme.fontDisplay; font.weight: Font.Bold }
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spacingSm
            Repeater {
                model: dialog.methods
                delegate: AbstractButton {
                    id: tile
                    required property var modelData
                    readonly property bool selected: dialog.controller.method === modelData.value
                    objectName: "method-" + modelData.label
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.preferredHeight: 52
                    onClicked: dialog.controller.method = modelData.value
                    background: Rectangle { radius: Theme.radius; color: tile.selected ? Theme.brandTint : Theme.surface; border.color: tile.selected ? Theme.brand : Theme.border; border.width: tile.selected ? 2 : 1 }
                    contentItem: Label { text: tile.modelData.label; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter; font.weight: Font.DemiBold; color: tile.selected ? Theme.brand : Theme.textPrimary }
                }
            }
        }
        // The method's area keeps one height (the cash keypad's) whatever the
        // method, so the dialog does not move and its buttons stay under the finger.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: cashPanel.implicitHeight
            ColumnLayout {
                id: cashPanel
                // Kept in place (only hidden) for the other methods: it gives the area its height.
                opacity: dialog.controller.isCash ? 1 : 0
                enabled: dialog.controller.isCash
                width: parent.width
                spacing: Theme.spacingSm
                AppText { text: "Cash received"; color: Theme.textSecondary; size: Theme.fontLabel }
                RowLayout {
                    Layout.fillWidth: true
                    AppTextField {
                        objectName: "cashReceived"
                        Layout.fillWidth: true
                        text: dialog.controller.receivedText
                        inputMethodHints: Qt.ImhFormattedNumbersOnly
                        font.pixelSize: Theme.fontHeadline
                        onTextEdited: dialog.controller.receivedText = text
                    }
                    GlossyButton { objectName: "exactAmount"; variant: "outline"; backgroundColor: Theme.surface; foregroundColor: Theme.brand; label: "Exact"; nominalHeight: Theme.touchTarget; onTriggered: dialog.controller.exact() }
                }
                AppText { objectName: "changeText"; text: dialog.controller.changeText; color: Theme.textSecondary }
                GridLayout {
                    Layout.fillWidth: true
                    columns: 3
                    rowSpacing: 6
                    columnSpacing: 6
                    Repeater {
                        model: ["1", "2", "3", "4", "5", "6", "7", "8", "9", ".", "0", "backspace"]
                        delegate: Button {
                            required property string modelData
                            objectName: "collect-key-" + modelData
                            Layout.fillWidth: true
                            Layout.preferredHeight: 46
                            text: modelData === "backspace" ? "\u232B" : modelData
                            font.pixelSize: Theme.fontTitle
                            onClicked: dialog.controller.keypad(modelData)
                        }
                    }
                }
            }
            Rectangle {
                visible: !dialog.controller.isCash
                width: parent.width
                height: note.implicitHeight + 28
                radius: Theme.radius
                color: Theme.brandTint
                AppText { id: note; objectName: "methodNote"; x: 14; y: 14; width: parent.width - 28; text: (dialog.controller.method === 4 ? "\u25A4  " : "\u2139  ") + dialog.controller.methodNote; color: Theme.brand }
            }
        }
        AppText { objectName: "collectError"; visible: dialog.controller.errorText !== ""; text: dialog.controller.errorText; color: Theme.danger; font.weight: Font.DemiBold; Layout.fillWidth: true }
        GlossyButton {
            objectName: "confirmPayment"
            Layout.fillWidth: true
            nominalHeight: 52
            label: dialog.controller.confirmLabel
            iconText: "\u2714"
            loading: dialog.controller.busy
            enabled: dialog.controller.confirmEnabled
            onTriggered: dialog.controller.submit()
        }
    }
}
