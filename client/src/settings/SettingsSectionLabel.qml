import QtQuick
import QtQuick.Controls
import Ravelto.Core

// A small grey caption over a block of settings.
Label {
    property bool upperCase: true
    font.pixelSize: Theme.fontSmall
    font.weight: Font.DemiBold
    font.capitalization: upperCase ? Font.AllUppercase : Font.MixedCase
    font.letterSpacing: upperCase ? 0.6 : 0
    color: Theme.textSecondary
}
