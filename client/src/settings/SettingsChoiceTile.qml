import QtQuick
import QtQuick.Controls
import Ravelto.Core

// One segment of a segmented control: selected segments are raised with a
// green label, others flat and grey; a tile without an action is disabled.
AbstractButton {
    id: tile
    property string label: ""
    property string iconText: ""
    property bool selected: false
    property bool bold: false
    property bool actionable: true
    enabled: actionable
    checkable: false
    implicitHeight: 44
    implicitWidth: row.implicitWidth + 28
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: selected
    background: Rectangle {
        radius: Theme.radius
        color: tile.selected ? Theme.surface : "transparent"
        border.color: tile.selected ? Theme.border : "transparent"
    }
    contentItem: Item {
        Row {
            id: row
            anchors.centerIn: parent
            spacing: tile.iconText.length > 0 ? 6 : 0
            Label {
                visible: tile.iconText.length > 0
                text: tile.iconText
                color: tile.selected ? Theme.brand : (tile.enabled ? Theme.textSecondary : Theme.textDisabled)
                font.pixelSize: Theme.fontBody
            }
            Label {
                text: tile.label
                font.pixelSize: Theme.fontBody
                font.weight: tile.bold ? Font.Bold : Font.DemiBold
                color: tile.selected ? Theme.brand : (tile.enabled ? Theme.textSecondary : Theme.textDisabled)
            }
        }
    }
}
