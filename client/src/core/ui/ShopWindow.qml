import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Ravelto.Core

// The program's window (and the view tests' windows, built as the program's):
// the theme's background and Material colours, and the app's one font. A
// button shows its text as written: the Material style draws the text of
// buttons, tab buttons and tool buttons in capitals unless the font says
// otherwise, and every control and popup in the window takes its font from
// here, so this one line holds for all of them (the ButtonTexts check
// refuses a capitalisation set on a single button).
ApplicationWindow {
    color: Theme.background
    font.family: Theme.fontFamily
    font.capitalization: Font.MixedCase

    Material.theme: Material.Light
    Material.primary: Theme.brand
    Material.accent: Theme.brand
}
