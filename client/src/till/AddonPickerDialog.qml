import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto
import Ravelto.Core

// The add-ons of one cart line; optionally splits one unit off a line of
// several. Nothing reaches the cart before "Apply Addons".
DialogFrame {
    id: dialog
    objectName: "addonPickerDialog"
    property var picker
    width: Math.min(640, parent ? parent.width - 32 : 640)
    contentItem: ColumnLayout {
        spacing: Theme.spacingMd
        RowLayout {
            TitleText { text: dialog.picker.title; Layout.fillWidth: true; elide: Text.ElideRight }
            ToolButton { text: "✕"; onClicked: dialog.finish(undefined) }
        }
        RowLayout {
            visible: dialog.picker.showSplit
            AppText { text: dialog.picker.splitText; Layout.fillWidth: true }
            Switch { checked: dialog.picker.splitOne; onToggled: dialog.picker.splitOne = checked }
        }
        AppText { text: "SELECT ADDONS"; color: Theme.textSecondary; font.weight: Font.Bold }
        Flow {
            Layout.fillWidth: true
            spacing: Theme.spacingMd
            Repeater {
                model: dialog.picker.tiles
                delegate: Rectangle {
                    required property var modelData
                    width: 135
                    height: 64
                    radius: Theme.radiusControl
                    color: modelData.selected ? Theme.brand : Theme.surface
                    border.color: modelData.selected ? Theme.brand : Theme.border
                    ColumnLayout {
                        anchors.centerIn: parent
                        AppText {
                            text: modelData.name
                            elide: Text.ElideRight
                            wrapMode: Text.NoWrap
                            Layout.maximumWidth: 120
                            color: modelData.selected ? Theme.onBrand : Theme.textPrimary
                        }
                        AppText {
                            text: modelData.price > 0 ? Helpers.money(modelData.price) : "FREE"
                            color: modelData.selected ? Theme.onBrand : Theme.textSecondary
                        }
                    }
                    MouseArea { anchors.fill: parent; onClicked: dialog.picker.toggle(modelData.id) }
                }
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            CancelButton { objectName: "addonCancel"; onTriggered: dialog.finish(undefined) }
            PrimaryButton {
                label: "Apply Addons"
                nominalHeight: Theme.touchTarget
                onTriggered: { dialog.picker.apply(); dialog.finish(undefined) }
            }
        }
    }
}
