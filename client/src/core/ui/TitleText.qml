import QtQuick
import QtQuick.Controls

Label {
    property real size: 20
    font.pixelSize: size
    font.weight: Font.Bold
    font.family: Theme.fontFamily
    color: Theme.textPrimary
    wrapMode: Text.Wrap
    // Data never renders as markup.
    textFormat: Text.PlainText
}
