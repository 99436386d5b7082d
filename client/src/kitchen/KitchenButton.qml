import QtQuick
import QtQuick.Controls
import Ravelto.Core

// A kitchen page button whose filled look (the chosen option of a choice, a
// dialog's main action) is a plain rounded fill. The style's own fill sits on
// a shadow layer that a software-drawn window leaves out, and then the chosen
// option and the main action showed as white text on white.
Button {
    id: control
    background: Rectangle {
        implicitWidth: 64
        implicitHeight: 36
        radius: Theme.radiusControl
        color: !control.highlighted ? (control.down ? Theme.surfaceMuted : "transparent")
               : !control.enabled ? Theme.surfaceMuted
               : control.down ? Theme.brandHalf : Theme.brand
        border.width: control.highlighted || control.flat ? 0 : 1
        border.color: Theme.border
    }
}
