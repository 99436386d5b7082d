import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto
import Ravelto.Core

// The More page: a scrolling bar of back-office modules and, below it, the
// selected module's page. A module's page is built on its first visit and
// kept while this page lives; MorePageController decides which modules show.
Item {
    id: page
    objectName: "morePage"
    property var mainWindow: null

    MorePageController {
        id: ctl
        services: Services
        // The caller-ID button opens the page on its module.
        initialModule: page.mainWindow && page.mainWindow.morePageGeneration > 0 ? "addon-caller-id" : ""
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TabBar {
            id: tabs
            objectName: "moreTabs"
            Layout.fillWidth: true
            currentIndex: ctl.selectedIndex
            background: Rectangle {
                color: Theme.surface
                Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.divider }
            }
            Repeater {
                model: ctl.modules
                delegate: TabButton {
                    id: tab
                    required property var modelData
                    readonly property bool selected: modelData.id === ctl.selectedId
                    objectName: "moreTab-" + modelData.id
                    width: implicitWidth
                    // 1.4 times the text size after the user's scaling, plus 20, at least a finger's size.
                    implicitHeight: Math.max(Theme.touchTarget, Math.ceil(1.4 * label.font.pixelSize + 20))
                    leftPadding: Theme.spacingLg
                    rightPadding: Theme.spacingLg
                    contentItem: Row {
                        spacing: Theme.spacingSm
                        Label {
                            anchors.verticalCenter: parent.verticalCenter
                            text: tab.modelData.icon
                            font.pixelSize: Theme.fontTitle
                            color: tab.selected ? Theme.brand : Theme.textSecondary
                        }
                        Label {
                            id: label
                            anchors.verticalCenter: parent.verticalCenter
                            text: tab.modelData.name
                            font.pixelSize: Theme.fontBody
                            font.weight: tab.selected ? Font.Bold : Font.Normal
                            color: tab.selected ? Theme.brand : Theme.textPrimary
                        }
                    }
                    onClicked: ctl.select(modelData.id)
                }
            }
        }

        StackLayout {
            objectName: "moreBody"
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: ctl.selectedIndex
            Repeater {
                model: ctl.modules
                delegate: Loader {
                    id: modulePage
                    required property var modelData
                    objectName: "moreModule-" + modelData.id
                    // Built on the first visit, then kept.
                    active: ctl.visited.indexOf(modelData.id) >= 0
                    enabled: modelData.id === ctl.selectedId
                    sourceComponent: modelData.component.length > 0 ? built : notBuilt
                    Component {
                        id: built
                        Loader { source: Qt.resolvedUrl(modulePage.modelData.component + ".qml") }
                    }
                    Component {
                        id: notBuilt
                        Item {
                            AppText {
                                objectName: "moduleNotBuilt-" + modulePage.modelData.id
                                anchors.centerIn: parent
                                text: "Module not implemented yet for " + modulePage.modelData.id
                                color: Theme.textSecondary
                            }
                        }
                    }
                }
            }
        }
    }
}
