import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Window
import Ravelto
import Ravelto.Core

ShopWindow {
    id: window
    minimumWidth: placement.minimumWidth
    minimumHeight: placement.minimumHeight
    title: "Ravelto"

    WindowPlacement {
        id: placement
        available: Qt.size(Screen.desktopAvailableWidth, Screen.desktopAvailableHeight)
    }
    // Maximised on a screen with room to spare, else fitted to its free area (a
    // 1366x768 screen less its panels); after the first time, as it was left.
    // Shown once placed, so that it opens maximised rather than growing after it shows.
    Component.onCompleted: {
        width = placement.width
        height = placement.height
        visibility = placement.maximized ? Window.Maximized : Window.Windowed
    }
    // The size a person gives the window, whether the state or the size changes first.
    onWidthChanged: if (visibility === Window.Windowed) placement.noteNormalSize(width, height)
    onHeightChanged: if (visibility === Window.Windowed) placement.noteNormalSize(width, height)
    onVisibilityChanged: if (visibility === Window.Windowed) placement.noteNormalSize(width, height)
    onClosing: placement.remember(visibility === Window.Maximized)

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
