import QtQuick
import QtQuick.Controls
import Ravelto.Core

// A small square tile holding an icon in the given colour.
Rectangle {
    property string iconText: ""
    property color iconColor: Theme.brand
    implicitWidth: 40
    implicitHeight: 40
    radius: Theme.radius
    color: Theme.brandWash
    Label { anchors.centerIn: parent; text: parent.iconText; color: parent.iconColor; font.pixelSize: Theme.fontTitle }
}
