import QtQuick
import QtQuick.Controls
import Ravelto.Core

// A full-width notice in the error style.
Rectangle {
    id: notice
    property string text: ""
    implicitHeight: label.implicitHeight + 24
    radius: Theme.radius
    color: Theme.dangerWash
    border.color: Theme.dangerWashBorder
    AppText { id: label; x: 12; y: 12; width: parent.width - 24; text: notice.text; color: Theme.danger; font.weight: Font.DemiBold }
}
