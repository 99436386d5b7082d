import QtQuick
import QtQuick.Controls

// Styled text: only the given values are set, the rest comes from the surroundings.
Label {
    property real size: 14
    font.pixelSize: size
    color: Theme.textPrimary
    wrapMode: Text.Wrap
    // Data never renders as markup.
    textFormat: Text.PlainText
}
