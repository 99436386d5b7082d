pragma Singleton
import QtQuick

// Brand colours and sizes shared by every view.
QtObject {
    readonly property color brand: "#0D6646"
    readonly property color brandTint: "#E3EFEA"
    readonly property color brandTintStrong: "#CFE3DA"
    readonly property color background: "#F5F6F4"
    readonly property color surface: "#FFFFFF"
    readonly property color surfaceTinted: "#F1F6F3"
    readonly property color border: "#E1E4E0"
    readonly property color inputFill: "#FAFAFA"
    readonly property color textPrimary: "#1C1C1E"
    readonly property color textSecondary: "#62666D"
    readonly property color error: "#D93025"
    readonly property color errorText: "#8C1D18"
    readonly property color errorFill: "#FCE8E6"
    readonly property color toastDark: "#1C1C1E"
    readonly property string fontFamily: "Manrope"
    // Touch targets are at least this tall.
    readonly property int touchTarget: 48
    readonly property int radius: 12
}
