import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The centred modal for larger forms.
DialogFrame {
    id: dialog
    property string title: "Add Product"
    property Component form
    readonly property real windowWidth: parent ? parent.width : 1200
    width: windowWidth >= 640 ? Math.max(560, Math.min(680, windowWidth * 0.42)) : windowWidth - 32
    height: Math.min(implicitHeight, (parent ? parent.height : 800) * 0.9)
    contentItem: ColumnLayout {
        RowLayout {
            TitleText { text: dialog.title; Layout.fillWidth: true }
            ToolButton { text: "\u2715"; ToolTip.text: "Close"; ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs; ToolTip.visible: hovered; onClicked: dialog.finish(undefined) }
        }
        Rectangle { height: 1; color: Theme.border; Layout.fillWidth: true }
        Loader { sourceComponent: dialog.form; Layout.fillWidth: true; Layout.fillHeight: true }
    }
}
