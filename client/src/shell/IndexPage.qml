import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto
import Ravelto.Core

// The main window: the top header, the update banner, the side menu of pages
// and the selected page. Only the selected page exists; a page that is left is
// discarded and built afresh when selected again. State and hand-over of
// orders live in MainWindowController.
Rectangle {
    id: page
    objectName: "indexPage"
    color: Theme.background

    property alias mainWindow: ctl

    MainWindowController {
        id: ctl
        services: Services
    }
    Component.onCompleted: ctl.firstAppearance()

    // The window's own message bar (the update banner's failures): it stays until closed.
    function showMessageBar(text) {
        messageBar.text = text
        messageBar.visible = true
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TopHeader {
            id: header
            Layout.fillWidth: true
            mainWindow: ctl
        }
        DesktopUpdateBanner {
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            allowLater: true
            onFailed: (message) => page.showMessageBar(message)
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            // ---- side menu ----
            Rectangle {
                Layout.fillHeight: true
                Layout.preferredWidth: 92
                color: Theme.surface
                border.color: Theme.border
                ListView {
                    id: menu
                    objectName: "sideMenu"
                    anchors.fill: parent
                    anchors.margins: Theme.spacingSm
                    spacing: 6
                    clip: true
                    model: ctl.pages
                    delegate: ItemDelegate {
                        id: entry
                        required property var modelData
                        required property int index
                        readonly property bool selected: index === ctl.selectedIndex
                        objectName: "menu-" + modelData.id
                        width: ListView.view.width
                        height: 68
                        padding: Theme.spacingXs
                        background: Rectangle {
                            radius: Theme.radius
                            color: entry.selected ? Theme.brand : (entry.hovered ? Theme.surfaceTinted : "transparent")
                            Behavior on color { ColorAnimation { duration: Helpers.reduceMotion ? 0 : 180 } }
                        }
                        contentItem: Column {
                            spacing: Theme.spacingXs
                            Label {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: entry.modelData.icon
                                font.pixelSize: Theme.fontTitleLarge
                                color: entry.selected ? Theme.onBrand : Theme.textSecondary
                            }
                            Label {
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                text: entry.modelData.label
                                font.pixelSize: Theme.fontSmall
                                font.weight: entry.selected ? Font.DemiBold : Font.Normal
                                color: entry.selected ? Theme.onBrand : Theme.textPrimary
                                elide: Text.ElideRight
                            }
                        }
                        onClicked: ctl.select(index)
                    }
                }
            }

            // ---- page area ----
            Item {
                id: pageArea
                Layout.fillWidth: true
                Layout.fillHeight: true
                readonly property bool edgeToEdge: ctl.selectedPageId === "billing" && billingHost.hasDrawer
                BillingHost {
                    id: billingHost
                    visible: false
                    mainWindow: ctl
                }
                Rectangle {
                    id: frame
                    anchors.fill: parent
                    anchors.margins: pageArea.edgeToEdge ? 0 : 12
                    radius: pageArea.edgeToEdge ? 0 : 16
                    color: Theme.surface
                    border.color: pageArea.edgeToEdge ? "transparent" : Theme.border
                    clip: true
                    Loader {
                        id: pageLoader
                        objectName: "pageLoader"
                        anchors.fill: parent
                        anchors.margins: pageArea.edgeToEdge ? 0 : 1
                        // A new selection (or a new More-page generation) builds the page afresh.
                        property string key: ctl.selectedPageId + ":" + ctl.morePageGeneration
                        onKeyChanged: { sourceComponent = undefined; sourceComponent = pageComponent }
                        sourceComponent: pageComponent
                    }
                }
            }
        }
    }

    Component {
        id: pageComponent
        Loader {
            sourceComponent: ctl.selectedPageId === "billing" ? billingHost.pageComponent
                           : ctl.selectedPageId === "orders" ? ordersPage
                           : ctl.selectedPageId === "more" ? morePage
                           : ctl.selectedPageId === "settings" ? settingsPage
                           : placeholder
        }
    }
    // The More page holds the data-export module (backups) for now; the other modules come later.
    Component {
        id: morePage
        DataExportPage {}
    }
    // The settings page holds the updates section for now.
    Component {
        id: settingsPage
        ScrollView {
            objectName: "settingsPage"
            contentWidth: availableWidth
            ColumnLayout {
                x: 24
                y: 24
                width: Math.min(parent.width - 48, 720)
                spacing: Theme.spacingMd
                TitleText { text: "Settings" }
                Label { text: "Updates"; font.pixelSize: Theme.fontLead; font.weight: Font.DemiBold; color: Theme.textPrimary; Layout.topMargin: Theme.spacingSm }
                DesktopUpdateSettings {
                    Layout.fillWidth: true
                    onFailed: (message) => page.showMessageBar(message)
                }
            }
        }
    }
    Component {
        id: ordersPage
        OrdersPage { mainWindow: ctl }
    }
    Component {
        id: placeholder
        Item {
            objectName: "pagePlaceholder-" + ctl.selectedPageId
            Column {
                anchors.centerIn: parent
                spacing: Theme.spacingSm
                TitleText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: ctl.pages[ctl.selectedIndex] ? ctl.pages[ctl.selectedIndex].label : ""
                }
                AppText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "This page is not available in this version yet."
                    color: Theme.textSecondary
                }
            }
        }
    }

    // ---- message bar ----
    Rectangle {
        id: messageBar
        objectName: "messageBar"
        property alias text: messageText.text
        visible: false
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Theme.spacingLg
        height: 52
        radius: Theme.radiusControl
        color: Theme.toastDark
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: Theme.spacingLg
            anchors.rightMargin: Theme.spacingSm
            Label { id: messageText; color: Theme.onBrand; textFormat: Text.PlainText; Layout.fillWidth: true; elide: Text.ElideRight }
            ToolButton {
                objectName: "messageBarClose"
                contentItem: Label { text: "\u2715"; color: Theme.onBrand; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
                onClicked: messageBar.visible = false
            }
        }
    }
}
