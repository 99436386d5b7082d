import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// A centred message: a large grey icon, a title, a message and, when given, an outlined button.
ColumnLayout {
    id: state
    property string icon: ""
    property string title: ""
    property string message: ""
    property string buttonText: ""
    signal action()
    width: Math.min(360, parent ? parent.width - 32 : 360)
    spacing: Theme.spacingSm
    Label { Layout.alignment: Qt.AlignHCenter; text: state.icon; font.pixelSize: Theme.fontGlyph; color: Theme.textDisabled }
    AppText { objectName: state.objectName + "Title"; Layout.fillWidth: true; horizontalAlignment: Text.AlignHCenter; text: state.title; font.weight: Font.Bold; size: Theme.fontSubtitle }
    AppText { objectName: state.objectName + "Message"; Layout.fillWidth: true; horizontalAlignment: Text.AlignHCenter; text: state.message; color: Theme.textSecondary }
    GlossyButton {
        objectName: state.objectName + "Button"
        visible: state.buttonText !== ""
        Layout.alignment: Qt.AlignHCenter
        variant: "outline"
        backgroundColor: Theme.surface
        foregroundColor: Theme.brand
        label: state.buttonText
        nominalHeight: 46
        onTriggered: state.action()
    }
}
