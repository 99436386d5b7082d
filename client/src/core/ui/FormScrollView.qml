import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// A form taller than its place: its one column scrolls by the wheel, by a drag
// and by its bar, and follows the keyboard focus, so a field Tab lands on (or a
// form gives the focus to) is brought into sight with a margin around it. Its
// children are laid out in one column as wide as the view.
Flickable {
    id: view
    default property alias content: column.data
    property alias spacing: column.spacing
    // Space kept between a field brought into sight and the view's edge.
    property real revealMargin: Theme.spacingLg
    // Shows the bar whenever the column is taller than the view, not only while it
    // moves: a body that grows below its fold (a list of refused rows) says so.
    property bool barAlwaysShown: false
    readonly property Item focusedItem: Window.activeFocusItem

    clip: true
    contentWidth: width
    contentHeight: column.implicitHeight
    boundsBehavior: Flickable.StopAtBounds
    flickableDirection: Flickable.VerticalFlick
    ScrollBar.vertical: ScrollBar {
        objectName: view.objectName !== "" ? view.objectName + "Bar" : ""
        policy: view.barAlwaysShown && view.contentHeight > view.height + 1 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
    }

    ColumnLayout {
        id: column
        width: view.width
    }

    onFocusedItemChanged: if (focusedItem && view.visible) Qt.callLater(view.reveal, focusedItem)
    // Parts above the field may still be filling in (a list arriving): it stays in sight.
    onContentHeightChanged: if (focusedItem && view.visible) Qt.callLater(view.reveal, focusedItem)

    // Scrolls just enough for `item` (inside this view) to lie whole in sight.
    function reveal(item) {
        if (!item || !view.visible) return
        let inside = false
        for (let p = item.parent; p && !inside; p = p.parent) inside = p === view.contentItem
        if (!inside) return
        const r = item.mapToItem(view.contentItem, 0, 0, item.width, item.height)
        const maxY = Math.max(0, view.contentHeight - view.height)
        let y = view.contentY
        if (r.y + r.height + revealMargin > y + view.height) y = r.y + r.height + revealMargin - view.height
        if (r.y - revealMargin < y) y = r.y - revealMargin
        view.contentY = Math.max(0, Math.min(maxY, y))
    }
}
