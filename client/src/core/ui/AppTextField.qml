import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Ravelto.Core

// The app-wide text field: filled light grey, rounded outline, green when focused, red in error.
TextField {
    id: field
    property bool hasError: false
    property string label: ""
    placeholderText: label
    leftPadding: 14
    rightPadding: 14
    implicitHeight: Math.max(Theme.touchTarget, contentHeight + 24)
    selectByMouse: true
    background: Rectangle {
        radius: Theme.radius
        color: Theme.inputFill
        border.width: field.activeFocus ? 1.2 : 1
        border.color: field.hasError ? Theme.danger : field.activeFocus ? Theme.brand : Theme.border
    }
}
