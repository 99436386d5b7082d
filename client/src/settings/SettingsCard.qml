import QtQuick
import QtQuick.Controls
import Ravelto.Core

// The plain panel that frames one block of a settings page; its content sets the height.
Rectangle {
    id: card
    default property alias content: body.data
    property int padding: Theme.spacingLg
    implicitHeight: body.childrenRect.height + 2 * padding
    radius: Theme.radiusLg
    color: Theme.surface
    border.color: Theme.border
    Item {
        id: body
        x: card.padding
        y: card.padding
        width: card.width - 2 * card.padding
        height: childrenRect.height
    }
}
