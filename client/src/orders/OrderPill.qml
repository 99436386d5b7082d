import QtQuick
import QtQuick.Controls
import Ravelto.Core

// A fully rounded badge: an optional dot, an optional glyph and the text in the foreground colour.
Rectangle {
    id: pill
    property string text: ""
    property string glyph: ""
    property color foreground: Theme.neutral
    property color fill: Theme.neutralFill
    property bool dot: false
    implicitWidth: row.implicitWidth + 20
    implicitHeight: 26
    radius: height / 2
    color: fill
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Rectangle { visible: pill.dot; width: 7; height: 7; radius: 3.5; color: pill.foreground; anchors.verticalCenter: parent.verticalCenter }
        Label { visible: pill.glyph !== ""; text: pill.glyph; color: pill.foreground; font.pixelSize: Theme.fontSmall; anchors.verticalCenter: parent.verticalCenter }
        Label { objectName: pill.objectName + "Text"; text: pill.text; textFormat: Text.PlainText; color: pill.foreground; font.pixelSize: Theme.fontSmall; font.weight: Font.DemiBold; anchors.verticalCenter: parent.verticalCenter }
    }
}
