import QtQuick
import QtQuick.Controls

// A full-width notice in the error style.
Rectangle {
    id: notice
    property string text: ""
    implicitHeight: label.implicitHeight + 24
    radius: 12
    color: Qt.rgba(0.83, 0.18, 0.18, 0.08)
    border.color: Qt.rgba(0.83, 0.18, 0.18, 0.2)
    AppText { id: label; x: 12; y: 12; width: parent.width - 24; text: notice.text; color: "#D32F2F"; font.weight: Font.DemiBold }
}
