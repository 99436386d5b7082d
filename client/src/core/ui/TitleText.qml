import QtQuick
import QtQuick.Controls
import Ravelto.Core

Label {
    property real size: Theme.fontTitleLarge
    font.pixelSize: size
    font.weight: Font.Bold
    font.family: Theme.fontFamily
    color: Theme.textPrimary
    wrapMode: Text.Wrap
    // Data never renders as markup.
    textFormat: Text.PlainText
}
