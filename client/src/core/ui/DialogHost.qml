import QtQuick
import QtQuick.Controls
import Ravelto.Core

// Draws the UI service's dialog stack, bottom to top. The stack is a list
// model: opening a dialog adds one delegate and closing one removes only its
// own, so a dialog under another keeps its state.
Item {
    id: host
    Component.onCompleted: {
        Ui.attachHost()
        // Every tooltip is one shared popup; put away, it goes at once: its half-second
        // fade-out lay over the dialog or menu that the pressed control opened.
        ToolTip.toolTip.exit = null
    }
    Component.onDestruction: Ui.detachHost()
    Repeater {
        model: Ui.dialogs
        // A new dialog puts away the tooltip of the control that opened it: the tip
        // would open over the dialog once its delay ran out.
        onItemAdded: ToolTip.toolTip.close()
        delegate: Loader {
            required property int dialogId
            required property string component
            required property var properties
            Component.onCompleted: setSource(Qt.resolvedUrl(component + ".qml"), properties)
        }
    }
}
