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
    // Only the dialog on top of the stack is modal: it blocks what lies under it, the
    // dialogs below included. Qt's overlay hands a wheel turned over the top dialog to
    // no one while a modal dialog lies under it, and a form in it could not be scrolled.
    //
    // A dialog on its way out (its fade runs a fifth of a second after it is put away)
    // no longer blocks or takes presses: the first tap after Done, made at once, is
    // meant for what lies under it, and while the closing dialog stayed modal the tap
    // was lost (the side menu's entry lit up and its page never came).
    property bool closing: false
    modal: !closing && (dialogId <= 0 || Ui.topDialogId <= dialogId)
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
    onAboutToHide: closing = true
    onClosed: Ui.closeDialog(dialogId, result)
    Connections {
        target: Ui
        function onCloseRequested(id, value) {
            if (id === frame.dialogId && frame.visible) frame.finish(value)
        }
    }
}
