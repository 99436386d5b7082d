import QtQuick
import Ravelto.Core

// A dialog's Cancel: the light button beside the filled one that confirms, as tall as a
// finger needs. Emits `triggered` on a press.
GlossyButton {
    variant: "ghost"
    backgroundColor: Theme.surface
    foregroundColor: Theme.textPrimary
    label: "Cancel"
    nominalHeight: Theme.touchTarget
}
