import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// Adds one or more sizes of a product; stays open until "Done". The number
// keys 1 to 9 add the size of that row.
DialogFrame {
    id: dialog
    objectName: "productVariantPickerDialog"
    property var picker
    width: Math.min(500, parent ? parent.width - 32 : 500)
    height: Math.min(implicitHeight, parent ? parent.height * 0.88 : implicitHeight)
    contentItem: ColumnLayout {
        spacing: 10
        focus: true
        Keys.onPressed: function(event) {
            if (event.isAutoRepeat) return
            const n = event.key - Qt.Key_0
            if (n >= 1 && n <= 9) { dialog.picker.numberKey(n); event.accepted = true }
        }
        RowLayout {
            spacing: Theme.spacingMd
            Rectangle {
                width: 54; height: 54; radius: Theme.radius; color: Theme.brandTint
                AppText { anchors.centerIn: parent; text: dialog.picker.monogram; size: Theme.fontTitleLarge; color: Theme.brand }
            }
            ColumnLayout {
                Layout.fillWidth: true
                AppText { text: dialog.picker.productName; size: Theme.fontTitle; font.weight: Font.Bold; Layout.fillWidth: true }
                AppText { text: "Choose an option · tap to add"; color: Theme.textSecondary }
            }
            ToolButton { text: "✕"; ToolTip.text: "Close variant selection"; onClicked: dialog.finish(undefined) }
        }
        ListView {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, 420)
            spacing: Theme.spacingSm
            clip: true
            model: dialog.picker.rows
            delegate: ItemDelegate {
                required property var modelData
                required property int index
                objectName: "variantRow-" + modelData.index
                width: ListView.view.width
                contentItem: RowLayout {
                    AppText { text: modelData.index; color: Theme.brand; font.weight: Font.Bold }
                    AppText { text: modelData.name; horizontalAlignment: Text.AlignLeft; Layout.fillWidth: true }
                    AppText { text: modelData.priceText; wrapMode: Text.NoWrap; font.weight: Font.DemiBold }
                }
                onClicked: dialog.picker.add(index)
            }
        }
        RowLayout {
            AppText {
                objectName: "variantStatus"
                text: dialog.picker.statusText
                color: Theme.textSecondary
                Layout.fillWidth: true
                Accessible.role: Accessible.StaticText
            }
            PrimaryButton { objectName: "variantDone"; label: "Done"; nominalHeight: Theme.touchTarget; onTriggered: dialog.finish(undefined) }
        }
    }
}
