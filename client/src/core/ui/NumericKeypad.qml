import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// An on-screen keypad that types into a text field (always at the end of its text).
Pane {
    id: root
    property Item target
    width: Math.min(370, parent ? parent.width : 370)
    padding: Theme.spacingSm
    background: Rectangle { radius: Theme.radius; color: Theme.surface; border.color: Theme.border }

    GridLayout {
        anchors.fill: parent
        columns: 3
        rowSpacing: 6
        columnSpacing: 6
        Repeater {
            model: ["1", "2", "3", "4", "5", "6", "7", "8", "9", ".", "0", "backspace"]
            delegate: Button {
                objectName: "keypad-" + modelData
                Layout.fillWidth: true
                Layout.preferredHeight: Math.max(Theme.touchTarget, width / 1.5)
                // Material insets a button's face by 6 px top and bottom: a key is its whole height.
                topInset: 0
                bottomInset: 0
                focusPolicy: Qt.NoFocus
                flat: true
                text: modelData === "backspace" ? "\u232B" : modelData
                font.pixelSize: Theme.fontHeadline
                font.bold: true
                Accessible.name: modelData === "backspace" ? "Delete last character" : modelData
                onClicked: if (root.target) root.target.text = Helpers.numericKeypadApply(root.target.text, modelData)
            }
        }
    }
}
