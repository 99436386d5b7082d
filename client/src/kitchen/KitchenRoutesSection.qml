import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto
import Ravelto.Core

// "What Prints Where": the rules of the shown card, or the empty-rules box
// that offers the one rule sending every item to the default destination.
KitchenSection {
    id: section
    property var page: null
    property var controller: null
    property bool kot: true
    readonly property bool manage: kot ? page.can.kotManage : page.can.kdsManage
    readonly property string destination: controller.defaultDestinationName
    objectName: kot ? "kotRoutesSection" : "kdsRoutesSection"
    function esc(t) { return t.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;") }
    title: "What Prints Where"
    step: 2
    done: controller.routesDone
    attention: controller.routesAttention
    info: "Product rules override category rules, which override the rule for all items. Exclusions stop tickets for that scope."
    action: Button { objectName: "addKitchenRule"; visible: section.manage && section.controller.routeRows.length > 0; text: "+ Add rule"; enabled: !section.controller.busy; onClicked: section.controller.addRoute() }
    GridLayout {
        Layout.fillWidth: true
        visible: section.controller.routeRows.length > 0
        columns: section.page.columns(3)
        columnSpacing: 12
        rowSpacing: 12
        Repeater {
            model: section.controller.routeRows
            delegate: KitchenItem {
                id: ruleRow
                required property var modelData
                required property int index
                objectName: "kitchenRule-" + index
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                icon: "\u21C4"
                title: modelData.title
                subtitle: modelData.subtitle
                subtitleLines: 2
                badge: modelData.badge
                tone: modelData.tone
                ToolButton { objectName: "editKitchenRule-" + ruleRow.index; visible: section.manage; text: "\u270E"; enabled: !section.controller.busy; ToolTip.visible: hovered; ToolTip.text: "Edit rule"; Accessible.name: "Edit rule"; onClicked: section.controller.editRoute(ruleRow.index) }
                ToolButton { objectName: "removeKitchenRule-" + ruleRow.index; visible: section.manage; text: "\u2715"; enabled: !section.controller.busy; ToolTip.visible: hovered; ToolTip.text: "Remove rule"; Accessible.name: "Remove rule"; onClicked: section.controller.removeRoute(ruleRow.index) }
            }
        }
    }
    Rectangle {
        objectName: "kitchenEmptyRules"
        Layout.fillWidth: true
        visible: section.controller.routeRows.length === 0
        radius: Theme.radius
        color: Theme.surfaceTinted
        border.color: Theme.borderStrong
        implicitHeight: emptyColumn.implicitHeight + 2 * Theme.spacingMd
        ColumnLayout {
            id: emptyColumn
            x: Theme.spacingMd
            y: Theme.spacingMd
            width: parent.width - 2 * Theme.spacingMd
            AppText {
                objectName: "kitchenEmptyRulesText"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.StyledText
                text: section.destination.length === 0
                      ? (section.kot ? "Add a printer first, then choose which items go to it." : "Add a station first, then choose which items go to it.")
                      : "No rules yet. Start with one rule that sends every item to <b>" + section.esc(section.destination) + "</b>. You can split by category later."
            }
            Row {
                visible: section.manage && section.destination.length > 0
                spacing: Theme.spacingSm
                KitchenButton { objectName: "sendAllItems"; highlighted: true; text: "\u26A1 Send all items to " + Helpers.plainLabel(section.destination); enabled: !section.controller.busy; onClicked: section.controller.sendAllToDefault() }
                KitchenButton { objectName: "createCustomRule"; text: "Create a custom rule"; enabled: !section.controller.busy; onClicked: section.controller.addRoute() }
            }
        }
    }
}
