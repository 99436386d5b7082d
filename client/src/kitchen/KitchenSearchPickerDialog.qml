import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto
import Ravelto.Core

// A searchable list of products or categories over the rule editor.
DialogFrame {
    id: dialog
    objectName: "kitchenSearchPicker"
    property var controller: null
    readonly property var c: controller
    width: Math.min(480, parent ? parent.width - 32 : 480)
    height: Math.min(560, parent ? parent.height - 32 : 560)
    Connections {
        target: dialog.controller
        function onChosen(ids) { dialog.finish(ids) }
    }
    onOpened: searchField.forceActiveFocus()
    contentItem: ColumnLayout {
        spacing: Theme.spacingSm
        RowLayout {
            Layout.fillWidth: true
            TitleText { text: dialog.c.title; Layout.fillWidth: true }
            ToolButton { objectName: "closeKitchenPicker"; text: "\u2715"; ToolTip.visible: hovered; ToolTip.text: "Close"; Accessible.name: "Close"; onClicked: dialog.finish(undefined) }
        }
        AppTextField { id: searchField; objectName: "kitchenPickerSearch"; Layout.fillWidth: true; label: "\u2315  Search"; onTextChanged: dialog.c.search = text }
        AppText { visible: dialog.c.rows.length === 0; text: "Nothing matches your search."; color: Theme.textSecondary }
        ListView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: dialog.c.rows
            delegate: ItemDelegate {
                id: entry
                required property var modelData
                required property int index
                objectName: "kitchenPickerRow-" + index
                width: ListView.view.width
                highlighted: modelData.selected
                onClicked: dialog.c.toggle(modelData.id)
                contentItem: RowLayout {
                    CheckBox { visible: dialog.c.multiple; checked: entry.modelData.selected; onClicked: dialog.c.toggle(entry.modelData.id) }
                    AppText { Layout.fillWidth: true; text: entry.modelData.label; textFormat: Text.PlainText }
                    AppText { visible: !dialog.c.multiple && entry.modelData.selected; text: "\u2713"; color: Theme.brand }
                }
            }
        }
        RowLayout {
            visible: dialog.c.multiple
            Layout.fillWidth: true
            AppText { text: dialog.c.selectedCount + " selected"; Layout.fillWidth: true }
            CancelButton { objectName: "clearKitchenPicker"; visible: dialog.c.selectedCount > 0; label: "Clear"; onTriggered: dialog.c.clear() }
            KitchenButton { objectName: "doneKitchenPicker"; text: "Done"; highlighted: true; onClicked: dialog.c.done() }
        }
    }
}
