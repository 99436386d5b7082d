import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Ravelto
import Ravelto.Core

ApplicationWindow {
    id: window
    visible: true
    width: 1280
    height: 800
    minimumWidth: 1200
    minimumHeight: 700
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
