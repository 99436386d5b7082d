import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The right-hand sidebar of the purchase screens: the window's full height,
// sliding in from the right over a dimmed window, with its title, a close
// button and the content below a divider. Escape, the close button or a click
// on the dimmed part close it. It lives on the dialog stack like a dialog.
Popup {
    id: frame
    property int dialogId: 0
    property var result: undefined
    property string title: ""
    property string closeName: "sidebarClose"
    property bool busy: false
    default property alias content: body.data
    parent: Overlay.overlay
    modal: true
    focus: true
    visible: true
    x: parent ? parent.width - width : 0
    y: 0
    height: parent ? parent.height : 600
    padding: 0
    closePolicy: busy ? Popup.NoAutoClose : (Popup.CloseOnEscape | Popup.CloseOnPressOutside)
    background: Rectangle { color: Theme.surface }
    Overlay.modal: Rectangle { color: Theme.scrim }
    enter: Transition {
        NumberAnimation {
            property: "x"
            from: frame.parent ? frame.parent.width : 0
            to: frame.parent ? frame.parent.width - frame.width : 0
            duration: Helpers.reduceMotion ? 0 : 300
            easing.type: Easing.OutCubic
        }
    }
    function finish(value) {
        result = value
        close()
    }
    onClosed: Ui.closeDialog(dialogId, result)
    Connections {
        target: Ui
        function onCloseRequested(id, value) {
            if (id === frame.dialogId && frame.visible) frame.finish(value)
        }
    }
    contentItem: ColumnLayout {
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: Theme.spacingLg
            TitleText { text: frame.title; color: Theme.brand; Layout.fillWidth: true }
            ToolButton {
                objectName: frame.closeName
                text: "\u2715"
                enabled: !frame.busy
                onClicked: frame.finish(undefined)
            }
        }
        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Theme.divider }
        Item { id: body; Layout.fillWidth: true; Layout.fillHeight: true }
    }
}
