import QtQuick
import Ravelto.Core

// Draws the UI service's dialog stack, bottom to top. The stack is a list
// model: opening a dialog adds one delegate and closing one removes only its
// own, so a dialog under another keeps its state.
Item {
    id: host
    Component.onCompleted: Ui.attachHost()
    Component.onDestruction: Ui.detachHost()
    Repeater {
        model: Ui.dialogs
        delegate: Loader {
            required property int dialogId
            required property string component
            required property var properties
            Component.onCompleted: setSource(Qt.resolvedUrl(component + ".qml"), properties)
        }
    }
}
