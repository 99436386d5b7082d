import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Ravelto
import Ravelto.Core

// The rule editor: which items, what happens to them, and where. Closes with
// the rule's body on "Create rule" / "Save rule".
DialogFrame {
    id: dialog
    objectName: "kitchenRouteDialog"
    property var controller: null
    readonly property var c: controller
    readonly property string verb: c.kot ? "print" : "show"
    width: Math.min(640, parent ? parent.width - 32 : 640)
    height: Math.min(implicitHeight, parent ? parent.height - 32 : 760)
    Connections {
        target: dialog.controller
        function onSaved(body) { dialog.finish(body) }
    }
    contentItem: ColumnLayout {
        spacing: Theme.spacingMd
        RowLayout {
            Layout.fillWidth: true
            TitleText { text: dialog.c.isNew ? "New Kitchen Rule" : "Edit Kitchen Rule"; Layout.fillWidth: true }
            ToolButton { objectName: "closeKitchenRoute"; text: "\u2715"; ToolTip.visible: hovered; ToolTip.text: "Close"; Accessible.name: "Close"; onClicked: dialog.finish(undefined) }
        }
        ScrollView {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: form.implicitHeight
            contentWidth: availableWidth
            clip: true
            ColumnLayout {
                id: form
                width: scroller.availableWidth
                spacing: Theme.spacingMd
                AppText { text: "1. Which items?"; font.weight: Font.Bold }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: Theme.spacingSm
                    Repeater {
                        model: [{ value: "global", label: "All items", icon: "\u2630" }, { value: "category", label: "A category", icon: "\u25A4" }, { value: "product", label: "A product", icon: "\u25C8" }]
                        delegate: KitchenButton {
                            required property var modelData
                            objectName: "routeScope-" + modelData.value
                            Layout.fillWidth: true
                            text: modelData.icon + "  " + modelData.label
                            checkable: true
                            checked: dialog.c.scope === modelData.value
                            highlighted: checked
                            Accessible.checked: checked
                            onClicked: dialog.c.scope = modelData.value
                        }
                    }
                }
                KitchenButton {
                    objectName: "routeProductField"
                    visible: dialog.c.scope === "product"
                    Layout.fillWidth: true
                    text: dialog.c.hasProduct ? Helpers.plainLabel(dialog.c.productLabel) : "Search and choose a product"
                    Material.foreground: dialog.c.hasProduct ? Theme.textPrimary : Theme.textSecondary
                    onClicked: dialog.c.pickProduct()
                }
                AppText { visible: dialog.c.scope === "category" && !dialog.c.hasCategoryChoices; text: "Add categories before creating a category rule."; color: Theme.textSecondary }
                KitchenButton {
                    objectName: "routeCategoryField"
                    visible: dialog.c.scope === "category" && dialog.c.hasCategoryChoices
                    Layout.fillWidth: true
                    text: dialog.c.categoryCountText.length > 0 ? dialog.c.categoryCountText : "Search and choose categories"
                    onClicked: dialog.c.pickCategories()
                }
                Flow {
                    Layout.fillWidth: true
                    visible: dialog.c.scope === "category"
                    spacing: Theme.spacingXs
                    Repeater {
                        model: dialog.c.chosenCategories
                        delegate: Rectangle {
                            id: chip
                            required property var modelData
                            required property int index
                            objectName: "routeCategoryChip-" + index
                            radius: height / 2
                            color: Theme.chipSelected
                            implicitWidth: chipRow.implicitWidth + 16
                            implicitHeight: chipRow.implicitHeight + 4
                            Row {
                                id: chipRow
                                anchors.centerIn: parent
                                // Light text and cross on the chip's dark fill.
                                AppText { objectName: "routeCategoryChipText-" + chip.index; text: chip.modelData.label; textFormat: Text.PlainText; color: Theme.onBrand; anchors.verticalCenter: parent.verticalCenter }
                                ToolButton { objectName: "removeRouteCategory-" + chip.index; text: "\u2715"; Material.foreground: Theme.onBrand; ToolTip.visible: hovered; ToolTip.text: "Remove"; Accessible.name: "Remove"; onClicked: dialog.c.removeCategory(chip.modelData.id) }
                            }
                        }
                    }
                }

                AppText { text: "2. What should happen?"; font.weight: Font.Bold }
                Row {
                    spacing: Theme.spacingXs
                    KitchenButton { objectName: "routeInclude"; text: dialog.c.kot ? "Print on" : "Show on"; checkable: true; checked: !dialog.c.excluded; highlighted: checked; onClicked: dialog.c.excluded = false }
                    KitchenButton { objectName: "routeExclude"; text: "Don't " + dialog.verb; checkable: true; checked: dialog.c.excluded; highlighted: checked; onClicked: dialog.c.excluded = true }
                }
                AppText {
                    visible: dialog.c.excluded
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: "These items won't " + dialog.verb + " in the kitchen, even if another rule covers them."
                }
                AppText {
                    visible: !dialog.c.excluded && dialog.c.destinations.length === 0
                    text: "Add " + (dialog.c.kot ? "a kitchen printer" : "a station") + " first."
                    color: Theme.textSecondary
                }
                Repeater {
                    model: dialog.c.excluded ? [] : dialog.c.destinations
                    delegate: Rectangle {
                        id: destination
                        required property var modelData
                        required property int index
                        objectName: "routeDestination-" + index
                        Layout.fillWidth: true
                        radius: Theme.radius
                        color: modelData.selected ? Theme.brandTint : Theme.surface
                        border.color: modelData.selected ? Theme.brand : Theme.border
                        implicitHeight: destinationRow.implicitHeight + 2 * Theme.spacingSm
                        TapHandler { onTapped: dialog.c.toggleDestination(destination.modelData.id) }
                        RowLayout {
                            id: destinationRow
                            x: Theme.spacingSm
                            width: parent.width - 2 * Theme.spacingSm
                            anchors.verticalCenter: parent.verticalCenter
                            CheckBox { objectName: "routeDestinationCheck-" + destination.index; checked: destination.modelData.selected; onClicked: dialog.c.toggleDestination(destination.modelData.id) }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 0
                                AppText { text: destination.modelData.label; textFormat: Text.PlainText; font.weight: Font.Bold }
                                AppText { visible: destination.modelData.details.length > 0; text: destination.modelData.details; color: Theme.textSecondary; size: Theme.fontSmall }
                            }
                        }
                    }
                }

                RowLayout {
                    visible: dialog.c.kot
                    AppText { text: "Name " }
                    AppText { text: "(optional)"; color: Theme.textSecondary }
                }
                AppTextField {
                    objectName: "routeName"
                    visible: dialog.c.kot
                    Layout.fillWidth: true
                    text: dialog.c.name
                    placeholderText: dialog.c.defaultName
                    onTextEdited: dialog.c.name = text
                }
                Rectangle { Layout.fillWidth: true; height: 1; color: Theme.divider }
                GlossyButton {
                    objectName: "routeAdvanced"
                    variant: "ghost"
                    backgroundColor: Theme.surface
                    foregroundColor: Theme.brand
                    nominalHeight: Theme.touchTarget
                    label: "Advanced " + (dialog.c.advancedOpen ? "\u25B4" : "\u25BE")
                    onTriggered: dialog.c.advancedOpen = !dialog.c.advancedOpen
                }
                ColumnLayout {
                    visible: dialog.c.advancedOpen
                    Layout.fillWidth: true
                    AppText { text: "Priority" }
                    AppTextField {
                        objectName: "routePriority"
                        Layout.preferredWidth: 160
                        text: dialog.c.priority
                        inputMethodHints: Qt.ImhDigitsOnly
                        hasError: dialog.c.priorityError.length > 0
                        onTextEdited: dialog.c.priority = text
                    }
                    AppText { objectName: "routePriorityError"; visible: text.length > 0; text: dialog.c.priorityError; color: Theme.danger; size: Theme.fontSmall }
                    AppText { text: "If two rules cover the same item, the lower number wins."; color: Theme.textSecondary; size: Theme.fontSmall }
                    Switch { objectName: "routeActive"; text: "Rule is on"; checked: dialog.c.active; onToggled: dialog.c.active = checked }
                }
                AppText {
                    objectName: "routeMessage"
                    visible: dialog.c.message.length > 0
                    text: dialog.c.message
                    color: Theme.danger
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            AppText { objectName: "routeSummary"; Layout.fillWidth: true; wrapMode: Text.Wrap; text: dialog.c.summary; textFormat: Text.PlainText; color: Theme.textSecondary }
            CancelButton { objectName: "cancelKitchenRoute"; onTriggered: dialog.finish(undefined) }
            KitchenButton { objectName: "saveKitchenRoute"; text: dialog.c.isNew ? "Create rule" : "Save rule"; highlighted: true; onClicked: dialog.c.save() }
        }
    }
}
