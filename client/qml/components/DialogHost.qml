import QtQuick
import Ravelto.Core

// Draws the UI service's dialog stack, bottom to top; each entry names a
// dialog component of this folder and carries its properties.
Item {
    id: host
    Repeater {
        model: Ui.dialogs
        delegate: Loader {
            required property var modelData
            Component.onCompleted: setSource(Qt.resolvedUrl(modelData.component + ".qml"), modelData.properties)
        }
    }
}
