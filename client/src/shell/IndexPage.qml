import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto
import Ravelto.Core

// The main window: the top header, the update banner, the side menu of pages
// and the selected page. The menu's entries are the pages registered with the
// navigator (shell/pages.cpp); only the selected page exists (with any sub-page
// opened over it): a page that is left is discarded and built afresh when
// selected again. State and hand-over of orders live in MainWindowController.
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
                objectName: "sideMenuColumn"
                // Narrow, and as wide as its longest label needs in the menu's type (its
                // selected weight): a fixed 92 cut "Customers" to "Custom…".
                FontMetrics { id: menuFont; font.pixelSize: Theme.fontSmall; font.weight: Font.DemiBold }
                readonly property real widestLabel: {
                    let widest = 0
                    for (const entry of ctl.pages) widest = Math.max(widest, menuFont.advanceWidth(entry.label))
                    return Math.ceil(widest)
                }
                Layout.fillHeight: true
                Layout.preferredWidth: Math.max(92, widestLabel + 2 * (Theme.spacingSm + Theme.spacingXs) + 2)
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
                        // Every entry in sight at the window's least size (1200x700, nine
                        // entries): they share the column's height, 68 at most; a window
                        // smaller still scrolls the column.
                        height: Math.max(Theme.touchTarget, Math.min(68, Math.floor(
                            (ListView.view.height - ListView.view.spacing * (ListView.view.count - 1))
                            / Math.max(1, ListView.view.count))))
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
            // Pages registered to fill it (Orders, More, Settings) take the whole
            // area as they are; Billing in a layout with a drawer takes it edge to
            // edge on white; every other page sits in a framed card with a margin.
            Item {
                id: pageArea
                objectName: "pageArea"
                Layout.fillWidth: true
                Layout.fillHeight: true
                readonly property bool edgeToEdge: ctl.selectedPageId === "billing" && ctl.billingHasDrawer
                readonly property bool fills: Services.navigator.fillsPageArea
                readonly property bool framed: !edgeToEdge && !fills
                Rectangle {
                    id: frame
                    objectName: "pageFrame"
                    anchors.fill: parent
                    anchors.margins: pageArea.framed ? Theme.spacingMd : 0
                    radius: pageArea.framed ? Theme.radiusLg : 0
                    color: pageArea.fills ? "transparent" : Theme.surface
                    border.color: pageArea.framed ? Theme.border : "transparent"
                    clip: true
                    ColumnLayout {
                        anchors.fill: parent
                        anchors.margins: pageArea.framed ? 1 : 0
                        spacing: 0
                        // A sub-page says where it is and goes back.
                        RowLayout {
                            objectName: "pageBackBar"
                            visible: Services.navigator.depth > 1
                            Layout.fillWidth: true
                            Layout.leftMargin: Theme.spacingSm
                            Layout.rightMargin: Theme.spacingLg
                            spacing: Theme.spacingSm
                            ToolButton {
                                objectName: "pageBackButton"
                                text: "\u2190  Back"
                                implicitHeight: Theme.touchTarget
                                onClicked: Services.navigator.back()
                            }
                            Label {
                                text: Services.navigator.currentTitle
                                font.pixelSize: Theme.fontSubtitle
                                font.weight: Font.DemiBold
                                color: Theme.textPrimary
                                elide: Text.ElideRight
                                Layout.fillWidth: true
                            }
                        }
                        // The pages the navigator opens: a menu entry replaces the
                        // stack with its page, built afresh; sub-pages go on top.
                        StackView {
                            id: pageStack
                            objectName: "pageStack"
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            clip: true
                        }
                    }
                }
            }
        }
    }

    Connections {
        target: Services.navigator
        function onPageRequested(pageId, component, properties, replace) {
            // Every page takes the window's controller, for the hand-over of orders.
            const initial = Object.assign({ mainWindow: ctl }, properties)
            const url = Qt.resolvedUrl(component + ".qml")
            if (replace) pageStack.clear(StackView.Immediate)
            pageStack.push(url, initial, StackView.Immediate)
        }
        function onBackRequested() { pageStack.pop(StackView.Immediate) }
        function onClearRequested() { pageStack.clear(StackView.Immediate) }
    }
    Connections {
        target: ctl
        function onMessageRequested(text) { page.showMessageBar(text) }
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
