import QtQuick
import QtQuick.Controls
import Ravelto.Core

// An inline error message, announced to assistive technology.
Rectangle {
    id: box
    property string message: ""
    implicitHeight: label.implicitHeight + 20
    radius: Theme.radiusControl
    color: Theme.errorFill
    Accessible.role: Accessible.AlertMessage
    Accessible.name: message
    Label {
        id: label
        anchors.fill: parent
        anchors.margins: 10
        text: box.message
        color: Theme.errorText
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
    }
}
