import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// An entry of the order's "More actions" menu: a glyph, the label and a hint under it.
MenuItem {
    id: entry
    property string label: ""
    property string hint: ""
    property string glyph: ""
    property color tint: Theme.textPrimary
    implicitHeight: 58
    contentItem: RowLayout {
        spacing: Theme.spacingMd
        opacity: entry.enabled ? 1 : 0.4
        Label { text: entry.glyph; color: entry.tint; font.pixelSize: Theme.fontTitle }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Label { text: entry.label; textFormat: Text.PlainText; font.pixelSize: Theme.fontBody; font.weight: Font.DemiBold; color: Theme.textPrimary }
            Label { objectName: entry.objectName + "Hint"; text: entry.hint; textFormat: Text.PlainText; font.pixelSize: Theme.fontSmall; color: Theme.textMuted; opacity: entry.enabled ? 1 : 1.5; elide: Text.ElideRight; Layout.fillWidth: true }
        }
    }
}
