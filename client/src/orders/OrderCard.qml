import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The white card of the order details, with an optional upper-case section title.
Rectangle {
    id: card
    property string title: ""
    default property alias content: column.data
    implicitHeight: column.implicitHeight + 32
    radius: Theme.radiusLg
    color: Theme.surface
    border.color: Theme.divider
    ColumnLayout {
        id: column
        x: 16; y: 16
        width: card.width - 32
        spacing: 10
        Label {
            visible: card.title !== ""
            text: card.title.toUpperCase()
            font.pixelSize: Theme.fontSmall; font.weight: Font.Bold; font.letterSpacing: 1.2; color: Theme.textMuted
        }
    }
}
