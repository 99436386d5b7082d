import QtQuick

// A form row: the child with 20 px of space below it, 30% of the window wide unless given.
Item {
    id: root
    default property alias content: holder.data
    property real itemWidth: Window.width * 0.3
    implicitWidth: itemWidth
    implicitHeight: holder.childrenRect.height + 20
    Item {
        id: holder
        width: root.itemWidth
        height: childrenRect.height
    }
}
