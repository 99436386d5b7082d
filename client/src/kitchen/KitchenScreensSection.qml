import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Ravelto
import Ravelto.Core

// "Kitchen Screens": the paired displays, each with the station it shows.
KitchenSection {
    id: section
    property var page: null
    property var controller: null
    objectName: "kdsScreensSection"
    title: "Kitchen Screens"
    step: 3
    done: controller.screensDone
    attention: controller.screensAttention
    info: "Tablets or monitors in the kitchen, on the same Wi-Fi as this POS. Choose which station each one shows."
    action: Button {
        objectName: "pairKitchenScreen"
        readonly property bool blocked: section.controller.stationRows.length === 0
        text: "+ Pair a screen"
        enabled: !section.controller.busy && !blocked
        ToolTip.visible: blocked && pairHover.hovered
        ToolTip.text: "Add a station first"
        HoverHandler { id: pairHover; enabled: true }
        onClicked: section.controller.pairDisplay()
    }
    AppText { objectName: "kdsNoScreens"; visible: section.controller.screenCards.length === 0; text: "No screens yet."; color: Theme.textSecondary }
    GridLayout {
        Layout.fillWidth: true
        columns: section.page.columns(2)
        columnSpacing: 12
        rowSpacing: 12
        Repeater {
            model: section.controller.screenCards
            delegate: Rectangle {
                id: screenCard
                required property var modelData
                required property int index
                objectName: "kitchenScreen-" + index
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                implicitHeight: screenColumn.implicitHeight + 2 * Theme.spacingMd
                radius: Theme.radius
                color: Theme.surfaceTinted
                border.color: Theme.divider
                ColumnLayout {
                    id: screenColumn
                    x: Theme.spacingMd
                    y: Theme.spacingMd
                    width: parent.width - 2 * Theme.spacingMd
                    RowLayout {
                        Layout.fillWidth: true
                        AppText { objectName: "kitchenScreenName-" + screenCard.index; text: screenCard.modelData.name; textFormat: Text.PlainText; font.weight: Font.Bold; Layout.fillWidth: true; elide: Text.ElideRight }
                        KitchenStatusPill { label: screenCard.modelData.online ? "Online" : "Offline"; tone: screenCard.modelData.online ? "good" : "neutral" }
                    }
                    AppText { objectName: "kitchenScreenSeen-" + screenCard.index; text: screenCard.modelData.seen; color: Theme.textSecondary; size: Theme.fontSmall }
                    RowLayout {
                        Layout.fillWidth: true
                        AppText { text: "Shows" }
                        AppComboBox {
                            id: stationChoice
                            objectName: "kitchenScreenStation-" + screenCard.index
                            Layout.fillWidth: true
                            model: screenCard.modelData.options
                            textRole: "name"
                            valueRole: "id"
                            currentIndex: screenCard.modelData.current
                            displayText: currentIndex < 0 ? "Choose a station" : currentText
                            enabled: !section.controller.busy
                            Material.foreground: currentIndex < 0 ? Theme.warningText : Theme.textPrimary
                            background: Rectangle { implicitWidth: 160; implicitHeight: Theme.touchTarget; radius: Theme.radius; color: Theme.inputFill; border.width: stationChoice.currentIndex < 0 ? 2 : 1; border.color: stationChoice.currentIndex < 0 ? Theme.warning : Theme.border }
                            onActivated: index => section.controller.chooseScreenStation(screenCard.modelData.index, screenCard.modelData.options[index].id)
                            delegate: ItemDelegate {
                                required property var modelData
                                required property int index
                                objectName: "kitchenScreenStationOption-" + screenCard.index + "-" + index
                                width: ListView.view ? ListView.view.width : implicitWidth
                                text: Helpers.plainLabel(modelData.name)
                            }
                        }
                    }
                    Row {
                        spacing: Theme.spacingSm
                        Button { objectName: "renameKitchenScreen-" + screenCard.index; text: "Rename"; flat: true; enabled: !section.controller.busy; onClicked: section.controller.renameScreen(screenCard.modelData.index) }
                        Button { objectName: "unpairKitchenScreen-" + screenCard.index; text: "Unpair"; flat: true; Material.foreground: Theme.danger; enabled: !section.controller.busy; onClicked: section.controller.unpairScreen(screenCard.modelData.index) }
                    }
                }
            }
        }
    }
}
