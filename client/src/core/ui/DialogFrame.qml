import QtQuick
import QtQuick.Controls
import Ravelto.Core

// Base of the dialogs on the stack: modal, closes on a click outside or Escape,
// and removes itself from the stack with its result.
Popup {
    id: frame
    property int dialogId: 0
    property var result: undefined
    parent: Overlay.overlay
    modal: true
    focus: true
    visible: true
    anchors.centerIn: parent
    padding: 20
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Rectangle { radius: Theme.radiusLg; color: Theme.surface }
    Overlay.modal: Rectangle { color: Theme.scrim }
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
}
