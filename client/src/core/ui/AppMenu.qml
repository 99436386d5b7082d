import QtQuick
import QtQuick.Controls
import Ravelto.Core

// Every menu of the program: entries that do not fit within `maximumHeight`
// (or the window) scroll inside the menu, by the wheel as well as by a drag,
// behind a scroll bar that stays drawn while there is more to see, and a menu
// opens again at its first entry. (Qt's own menu scrolls only once it is
// taller than the whole window, draws its indicator only while moving, and
// reopens where it was left, so entries past its height could not be reached.)
Menu {
    id: menu
    // The tallest the menu is drawn; the window's height bounds it too.
    property real maximumHeight: 360
    readonly property real windowHeight: menu.parent && menu.parent.Window.window ? menu.parent.Window.window.height : maximumHeight
    readonly property bool scrolls: entries.contentHeight > entries.height + 1

    height: Math.min(implicitHeight, maximumHeight, windowHeight - 16)

    // A card drawn by every scene graph: Qt's raised one is a layer effect,
    // which the software renderer leaves out, and its entries then lay bare
    // over the page.
    background: Rectangle {
        implicitWidth: 200
        implicitHeight: Theme.touchTarget
        radius: Theme.radiusControl
        color: Theme.surface
        border.color: Theme.border
    }

    contentItem: ListView {
        id: entries
        objectName: menu.objectName !== "" ? menu.objectName + "Entries" : ""
        implicitHeight: contentHeight
        model: menu.contentModel
        interactive: menu.scrolls
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        currentIndex: menu.currentIndex
        ScrollBar.vertical: ScrollBar {
            objectName: menu.objectName !== "" ? menu.objectName + "ScrollBar" : ""
            policy: menu.scrolls ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }
    }

    onAboutToShow: entries.positionViewAtBeginning()
}
