import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto
import Ravelto.Core

// "Stations": the kitchen areas whose tickets a display shows.
KitchenSection {
    id: section
    property var page: null
    property var controller: null
    objectName: "kdsStationsSection"
    title: "Stations"
    step: 1
    done: controller.stationRows.length > 0
    attention: controller.stationRows.length === 0
    action: Button { objectName: "addKitchenStation"; visible: section.page.can.kdsManage; text: "+ Add station"; enabled: !section.controller.busy; onClicked: section.controller.addStation() }
    AppText { visible: section.controller.stationRows.length === 0; text: "No stations yet. Add one per kitchen area."; color: Theme.textSecondary }
    GridLayout {
        Layout.fillWidth: true
        columns: section.page.columns(3)
        columnSpacing: 12
        rowSpacing: 12
        Repeater {
            model: section.controller.stationRows
            delegate: KitchenItem {
                id: stationRow
                required property var modelData
                required property int index
                objectName: "kitchenStation-" + index
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                icon: "\u2668"
                title: modelData.name
                badge: modelData.active ? "Enabled" : "Disabled"
                tone: modelData.active ? "success" : "muted"
                ToolButton { objectName: "renameKitchenStation-" + stationRow.index; visible: section.page.can.kdsManage; text: "\u270E"; enabled: !section.controller.busy; ToolTip.visible: hovered; ToolTip.text: "Rename station"; Accessible.name: "Rename station"; onClicked: section.controller.renameStation(stationRow.index) }
                ToolButton {
                    objectName: "toggleKitchenStation-" + stationRow.index
                    visible: section.page.can.kdsManage
                    readonly property string tip: stationRow.modelData.active ? "Disable station" : "Enable station"
                    text: stationRow.modelData.active ? "\u2016" : "\u25B6"
                    enabled: !section.controller.busy
                    ToolTip.visible: hovered
                    ToolTip.text: tip
                    Accessible.name: tip
                    onClicked: section.controller.toggleStation(stationRow.index)
                }
            }
        }
    }
}
