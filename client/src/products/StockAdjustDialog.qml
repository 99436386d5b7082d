import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// Asks for a product's new stock count and the reason for the change (and an
// optional note). Sends nothing: closes with {stock, reason, note} for the
// caller to send with its own update, or with nothing on Cancel.
DialogFrame {
    id: dialog
    objectName: "stockAdjustDialog"
    property string productName: ""
    property int currentStock: 0
    property var initialCount: undefined
    width: Math.min(468, parent ? parent.width - 32 : 468)
    padding: Theme.spacingXl

    StockAdjustController {
        id: ctl
        productName: dialog.productName
        currentStock: dialog.currentStock
        initialCount: dialog.initialCount
    }
    function submit() {
        const r = ctl.result()
        if (r !== undefined) dialog.finish(r)
    }
    onOpened: { count.forceActiveFocus(); count.selectAll() }

    contentItem: ColumnLayout {
        spacing: Theme.spacingMd
        TitleText { text: "Adjust stock"; Layout.fillWidth: true }
        AppText { text: dialog.productName; font.weight: Font.DemiBold; maximumLineCount: 2; elide: Text.ElideRight; wrapMode: Text.Wrap; Layout.fillWidth: true }
        AppText { objectName: "stockAdjustCurrent"; text: "Current stock: " + dialog.currentStock; color: Theme.textSecondary }
        AppText { text: "New stock count"; size: Theme.fontLabel; font.weight: Font.DemiBold }
        AppTextField {
            id: count
            objectName: "stock-adjust-count"
            Layout.fillWidth: true
            text: ctl.countText
            inputMethodHints: Qt.ImhDigitsOnly
            rightPadding: diff.visible ? diff.implicitWidth + 24 : 14
            onTextEdited: { ctl.countText = text; if (text !== ctl.countText) text = ctl.countText }
            onAccepted: dialog.submit()
            AppText {
                id: diff
                objectName: "stockAdjustDifference"
                visible: text !== ""
                text: ctl.differenceText
                font.weight: Font.Bold
                color: ctl.differenceUp ? Theme.success : Theme.danger
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        AppText {
            objectName: "stockAdjustLimit"
            visible: text !== ""
            text: ctl.limitText
            color: Theme.danger
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        AppText { text: "Reason"; size: Theme.fontLabel; font.weight: Font.DemiBold }
        AppComboBox {
            id: reason
            objectName: "stock-adjust-reason"
            Layout.fillWidth: true
            Layout.preferredHeight: Theme.touchTarget
            model: ctl.reasonLabels
            currentIndex: ctl.reasonIndex
            displayText: currentIndex < 0 ? "Select a reason" : currentText
            onActivated: (index) => ctl.reasonIndex = index
            delegate: ItemDelegate {
                required property int index
                required property string modelData
                objectName: "stockAdjustReason-" + index
                width: ListView.view ? ListView.view.width : implicitWidth
                height: Theme.touchTarget
                text: modelData
            }
        }
        AppText { text: "Note"; size: Theme.fontLabel; font.weight: Font.DemiBold }
        AppTextField {
            objectName: "stock-adjust-note"
            Layout.fillWidth: true
            placeholderText: "Optional"
            maximumLength: 200
            text: ctl.noteText
            onTextEdited: ctl.noteText = text
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: Theme.spacingSm
            spacing: Theme.spacingMd
            Item { Layout.fillWidth: true }
            CancelButton { objectName: "stockAdjustCancel"; onTriggered: dialog.finish(undefined) }
            GlossyButton { objectName: "stockAdjustSave"; label: "Save"; nominalHeight: Theme.touchTarget; enabled: ctl.canSave; onTriggered: dialog.submit() }
        }
    }
}
