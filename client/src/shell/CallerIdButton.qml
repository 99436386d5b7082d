import QtQuick
import QtQuick.Controls
import Ravelto.Core

// The round telephone button of the header: it follows the shop's calls while
// the app is in the foreground, shows a badge of new calls and pulses while a
// call rings, and opens the recent-calls popover under itself.
Item {
    id: root
    objectName: "callerIdButton"
    property var mainWindow: null
    implicitWidth: 44
    implicitHeight: 44
    Accessible.role: Accessible.Button
    Accessible.name: ctl.tooltip

    CallerIdButtonController {
        id: ctl
        services: Services
        mainWindow: root.mainWindow
    }
    readonly property alias controller: ctl

    StatusIconButton {
        id: button
        objectName: "callerIdIcon"
        anchors.fill: parent
        glyph: ctl.newCallCount > 0 ? "\u2706" : "\u260E"
        iconColor: ctl.newCallCount > 0 ? Theme.onBrand : Theme.brand
        backgroundColor: ctl.newCallCount > 0 ? Theme.brand : Theme.surfaceMuted
        tooltip: ctl.tooltip
        pulse: ctl.ringing
        onClicked: {
            const topLeft = root.mapToItem(null, 0, 0)
            ctl.openHistory(topLeft.x, topLeft.y, root.width, root.height, root.Window.width, root.Window.height)
        }
    }
    Rectangle {
        objectName: "callerIdBadge"
        visible: ctl.newCallCount > 0
        x: root.width - width + 8
        y: -8
        height: 24
        width: Math.max(24, badgeText.implicitWidth + 12)
        radius: Theme.radius
        color: Theme.danger
        Label {
            id: badgeText
            anchors.centerIn: parent
            text: ctl.newCallCount
            font.pixelSize: Theme.fontSmall
            font.weight: Font.Bold
            color: Theme.onBrand
        }
    }
}
