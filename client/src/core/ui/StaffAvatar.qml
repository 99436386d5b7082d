import QtQuick
import QtQuick.Controls
import Ravelto.Core

Rectangle {
    property string initials: "?"
    property real avatarRadius: 24
    width: avatarRadius * 2
    height: avatarRadius * 2
    radius: avatarRadius
    color: Theme.brandTint
    Accessible.ignored: true
    Label {
        anchors.centerIn: parent
        text: parent.initials
        color: Theme.brand
        font.pixelSize: parent.avatarRadius * 0.7
        font.bold: true
    }
}
