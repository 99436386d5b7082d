import QtQuick
import Ravelto.Core

// A dialog's secondary action (Cancel, Later, Close, Keep editing, Done): the
// light button beside the filled one that confirms, as tall as a finger needs,
// its label as written. Every dialog draws it with this one component (the
// DialogButtons test refuses a Material text button there, drawn flat and in
// capitals). Emits `triggered` on a press.
GlossyButton {
    variant: "ghost"
    backgroundColor: Theme.surface
    foregroundColor: Theme.textPrimary
    label: "Cancel"
    text: label
    nominalHeight: Theme.touchTarget
}
