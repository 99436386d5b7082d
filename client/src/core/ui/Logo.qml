import QtQuick
import QtQuick.Controls
import Ravelto.Core

// The word mark shown on the splash.
Row {
    spacing: 10
    Rectangle {
        width: 48; height: Theme.touchTarget; radius: Theme.radiusCard
        color: Theme.brand
        Label { anchors.centerIn: parent; text: "R"; color: Theme.onBrand; font.pixelSize: Theme.fontDisplay; font.bold: true }
    }
    Label { text: "Ravelto"; font.pixelSize: Theme.fontLogo; font.bold: true; color: Theme.brand; anchors.verticalCenter: parent.verticalCenter }
}
