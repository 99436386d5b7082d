import QtQuick
import QtQuick.Controls
import Ravelto.Core

// A product's or category's picture: the https picture when it loads, else a
// tile tinted from the name with its initials.
Rectangle {
    id: tile
    property string name: ""
    property string imageUrl: ""
    property real initialsSize: 24
    readonly property var tint: Helpers.nameTint(name)
    radius: Theme.radiusControl
    clip: true
    color: tint[0]
    Label {
        anchors.centerIn: parent
        visible: picture.status !== Image.Ready
        width: parent.width - 8
        horizontalAlignment: Text.AlignHCenter
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 8
        text: Helpers.nameInitials(tile.name)
        textFormat: Text.PlainText
        color: tile.tint[1]
        font.pixelSize: tile.initialsSize
        font.bold: true
    }
    Image {
        id: picture
        anchors.fill: parent
        visible: status === Image.Ready
        source: tile.imageUrl
        asynchronous: true
        cache: true
        fillMode: Image.PreserveAspectCrop
        sourceSize.width: 320
    }
}
