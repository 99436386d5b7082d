import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Ravelto.Core

// Every drop-down of the program: its list is at most `maximumPopupHeight`
// high (and within the window), scrolls by the wheel as well as by a drag
// behind a scroll bar that stays drawn while there is more to see, and opens
// again at its first entry, opened downward or upward. (Qt's own list showed its
// indicator only while moving, so a person could not tell that more entries
// lay below.)
ComboBox {
    id: control
    // The tallest the open list is drawn.
    property real maximumPopupHeight: 360

    popup: Popup {
        id: dropDown
        readonly property bool scrolls: entries.contentHeight > entries.height + 1
        y: control.editable ? control.height - 5 : 0
        width: control.width
        height: Math.min(entries.implicitHeight, control.maximumPopupHeight,
                         control.Window.height - topMargin - bottomMargin)
        transformOrigin: Item.Top
        topMargin: 12
        bottomMargin: 12
        padding: 0

        Material.theme: control.Material.theme
        Material.accent: control.Material.accent
        Material.primary: control.Material.primary

        enter: Transition {
            NumberAnimation { property: "scale"; from: 0.9; easing.type: Easing.OutQuint; duration: Helpers.reduceMotion ? 0 : 220 }
            NumberAnimation { property: "opacity"; from: 0.0; easing.type: Easing.OutCubic; duration: Helpers.reduceMotion ? 0 : 150 }
        }
        exit: Transition {
            NumberAnimation { property: "scale"; to: 0.9; easing.type: Easing.OutQuint; duration: Helpers.reduceMotion ? 0 : 220 }
            NumberAnimation { property: "opacity"; to: 0.0; easing.type: Easing.OutCubic; duration: Helpers.reduceMotion ? 0 : 150 }
        }

        contentItem: ListView {
            id: entries
            objectName: control.objectName !== "" ? control.objectName + "Entries" : ""
            clip: true
            implicitHeight: contentHeight
            model: control.delegateModel
            highlightMoveDuration: 0
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                objectName: control.objectName !== "" ? control.objectName + "ScrollBar" : ""
                policy: dropDown.scrolls ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }
        }

        // A card drawn by every scene graph: Qt's raised one is a layer effect,
        // which the software renderer leaves out, and the entries then lay bare
        // over the page.
        background: Rectangle {
            radius: Theme.radiusControl
            color: Theme.surface
            border.color: Theme.border
        }

        // The list follows the highlight (the keys move it) only once it has opened at its
        // first entry: following it while opening scrolled the list to the chosen entry,
        // under the pointer where the list opened upward, and hid the entries above it.
        Connections {
            target: control
            function onHighlightedIndexChanged() {
                if (dropDown.opened) entries.currentIndex = control.highlightedIndex
            }
        }
        onAboutToShow: {
            entries.currentIndex = -1
            entries.positionViewAtBeginning()
        }
        // Qt's drop-down puts its chosen entry at the list's top as it shows it: back to the first.
        onVisibleChanged: if (visible) Qt.callLater(entries.positionViewAtBeginning)

        // The wheel over the list moves it, over a modal dialog too.
        DropDownWheel { list: entries; active: dropDown.visible }
    }
}
