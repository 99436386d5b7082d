import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// A panel sliding in from the right edge, full window height.
DialogFrame {
    id: panel
    property string title: ""
    property real panelWidth: 420
    property Component body
    anchors.centerIn: undefined
    x: (parent ? parent.width : 0) - width
    y: 0
    width: panelWidth
    height: parent ? parent.height : 800
    background: Rectangle { color: Theme.surface }
    enter: Transition { NumberAnimation { property: "x"; from: panel.parent ? panel.parent.width : 0; duration: Helpers.reduceMotion ? 0 : 300 } }
    contentItem: ColumnLayout {
        RowLayout {
            TitleText { text: panel.title; Layout.fillWidth: true }
            ToolButton { text: "\u2715"; onClicked: panel.finish(undefined) }
        }
        Rectangle { height: 1; color: Theme.border; Layout.fillWidth: true }
        Loader { sourceComponent: panel.body; Layout.fillWidth: true; Layout.fillHeight: true }
    }
}
