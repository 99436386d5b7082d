import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// An entry of the order's "More actions" menu: a glyph, the label and a hint under it.
MenuItem {
    id: entry
    property string label: ""
    property string hint: ""
    property string glyph: ""
    property color tint: "#212121"
    implicitHeight: 58
    contentItem: RowLayout {
        spacing: 12
        opacity: entry.enabled ? 1 : 0.4
        Label { text: entry.glyph; color: entry.tint; font.pixelSize: 18 }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Label { text: entry.label; textFormat: Text.PlainText; font.pixelSize: 14; font.weight: Font.DemiBold; color: "#212121" }
            Label { objectName: entry.objectName + "Hint"; text: entry.hint; textFormat: Text.PlainText; font.pixelSize: 12; color: "#757575"; opacity: entry.enabled ? 1 : 1.5; elide: Text.ElideRight; Layout.fillWidth: true }
        }
    }
}
