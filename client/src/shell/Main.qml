import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Window
import Ravelto
import Ravelto.Core

ApplicationWindow {
    id: window
    visible: true
    // The window fits the screen's available area (a 1366x768 screen less its panels).
    width: Math.min(1280, Screen.desktopAvailableWidth)
    height: Math.min(800, Screen.desktopAvailableHeight)
    minimumWidth: Math.min(1200, Screen.desktopAvailableWidth)
    minimumHeight: Math.min(700, Screen.desktopAvailableHeight)
    title: "Ravelto"
    color: Theme.background
    font.family: Theme.fontFamily

    Material.theme: Material.Light
    Material.primary: Theme.brand
    Material.accent: Theme.brand

    AppLoader {
        anchors.fill: parent
    }

    DialogHost {
        anchors.fill: parent
    }

    ToastHost {
        anchors.fill: parent
    }
}
