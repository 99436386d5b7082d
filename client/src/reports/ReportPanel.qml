import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// A titled white card around one block of figures.
Rectangle {
    id: panel
    property string title: ""
    property string subtitle: ""
    default property alias content: body.data
    color: Theme.surface
    border.color: Theme.border
    radius: Theme.radiusCard
    implicitHeight: column.implicitHeight + 32
    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: panel.width - 32
        spacing: 0
        Label { text: panel.title; font.pixelSize: Theme.fontSubtitle; font.weight: Font.Bold; color: Theme.textPrimary; Layout.fillWidth: true; elide: Text.ElideRight }
        Label { visible: panel.subtitle !== ""; text: panel.subtitle; font.pixelSize: Theme.fontSmall; color: Theme.textSecondary; Layout.fillWidth: true; wrapMode: Text.Wrap }
        Item { implicitHeight: 12 }
        ColumnLayout { id: body; Layout.fillWidth: true; spacing: 0 }
    }
}
