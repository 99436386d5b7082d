import QtQuick
import QtQuick.Controls
import Ravelto.Core

// Styled text: only the given values are set, the rest comes from the surroundings.
Label {
    property real size: Theme.fontBody
    font.pixelSize: size
    color: Theme.textPrimary
    wrapMode: Text.Wrap
    // Data never renders as markup.
    textFormat: Text.PlainText
}
