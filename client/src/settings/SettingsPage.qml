import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto
import Ravelto.Core

// The settings page: four tabs in a fixed order, each with its status mark,
// and the selected tab's body in a scrolling frame. A body is built on the
// first visit of its tab.
Rectangle {
    id: page
    objectName: "settingsPage"
    property var mainWindow: null
    property int currentTab: 0
    property var visited: [0]
    color: Theme.background

    SettingsPageController {
        id: ctl
        services: Services
        session: Session
    }

    function glyph(name) {
        switch (name) {
        case "check": return "\u2713"
        case "sync": return "\u21BB"
        case "warning": return "!"
        case "cloudOff": return "\u2205"
        case "downloading": return "\u2193"
        case "downloadDone": return "\u2713"
        }
        return ""
    }
    function open(index) {
        currentTab = index
        if (visited.indexOf(index) < 0) visited = visited.concat([index])
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            color: Theme.surface
            Flickable {
                anchors.fill: parent
                contentWidth: tabRow.width
                flickableDirection: Flickable.HorizontalFlick
                clip: true
                Row {
                    id: tabRow
                    height: parent.height
                    leftPadding: Theme.spacingLg
                    Repeater {
                        model: ctl.tabs
                        delegate: AbstractButton {
                            id: tab
                            required property var modelData
                            required property int index
                            readonly property bool selected: page.currentTab === index
                            readonly property var status: modelData.status
                            readonly property bool hasStatus: status.message !== undefined
                            objectName: "settingsTab-" + index
                            height: tabRow.height
                            width: tabContent.implicitWidth + 32
                            Accessible.role: Accessible.PageTab
                            Accessible.name: modelData.title
                            onClicked: page.open(index)
                            contentItem: Item {
                                Row {
                                    id: tabContent
                                    anchors.centerIn: parent
                                    spacing: 8
                                    Label { text: tab.modelData.icon; color: tab.selected ? Theme.brand : Theme.textSecondary; font.pixelSize: Theme.fontLead; anchors.verticalCenter: parent.verticalCenter }
                                    Label { text: tab.modelData.title; font.pixelSize: Theme.fontBody; font.weight: tab.selected ? Font.Bold : Font.DemiBold; color: tab.selected ? Theme.brand : Theme.textPrimary; anchors.verticalCenter: parent.verticalCenter }
                                    Rectangle {
                                        objectName: "settingsTabStatus-" + tab.index
                                        property string message: tab.hasStatus ? tab.status.message : ""
                                        visible: tab.hasStatus
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: 22; height: 22; radius: 11
                                        color: !tab.hasStatus ? Theme.surface : tab.status.warning ? Theme.warningFill : (tab.status.muted ? Theme.surfaceMuted : Theme.successFill)
                                        Label {
                                            anchors.centerIn: parent
                                            text: tab.hasStatus ? page.glyph(tab.status.icon) : ""
                                            font.pixelSize: Theme.fontSmall
                                            font.weight: Font.Bold
                                            color: !tab.hasStatus ? Theme.textSecondary : tab.status.warning ? Theme.warningText : (tab.status.muted ? Theme.textSecondary : Theme.success)
                                            Accessible.name: parent.message
                                        }
                                        HoverHandler { id: statusHover }
                                        ToolTip.visible: statusHover.hovered
                                        ToolTip.text: message
                                    }
                                }
                            }
                            background: Rectangle {
                                color: "transparent"
                                Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 3; color: tab.selected ? Theme.brand : "transparent" }
                            }
                        }
                    }
                }
            }
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.divider }
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: page.currentTab
            Repeater {
                model: ["PrintSettings", "PosConfigSettings", "BackupSyncSettings", "DesktopUpdateSettings"]
                delegate: ScrollView {
                    id: frame
                    required property string modelData
                    required property int index
                    contentWidth: availableWidth
                    clip: true
                    readonly property int margin: availableWidth < 800 ? Theme.spacingMd : Theme.spacingXl
                    contentHeight: holder.implicitHeight
                    Item {
                        id: holder
                        width: frame.availableWidth
                        implicitHeight: body.item ? body.item.implicitHeight + 2 * frame.margin : 0
                        Loader {
                            id: body
                            x: frame.margin
                            y: frame.margin
                            width: holder.width - 2 * frame.margin
                            active: page.visited.indexOf(frame.index) >= 0
                            source: Qt.resolvedUrl(frame.modelData + ".qml")
                            onLoaded: {
                                if (item.session !== undefined) item.session = ctl.session
                                if (item.failed) item.failed.connect(function(message) { if (page.mainWindow) page.mainWindow.showMessage(message); else Ui.notify(Ui.Error, message) })
                            }
                        }
                    }
                }
            }
        }
    }
}
