import QtQuick
import QtQuick.Controls

// The word mark shown on the splash.
Row {
    spacing: 10
    Rectangle {
        width: 48; height: 48; radius: 14
        color: Theme.brand
        Label { anchors.centerIn: parent; text: "R"; color: "white"; font.pixelSize: 28; font.bold: true }
    }
    Label { text: "Ravelto"; font.pixelSize: 34; font.bold: true; color: Theme.brand; anchors.verticalCenter: parent.verticalCenter }
}
