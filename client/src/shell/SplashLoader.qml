import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto
import Ravelto.Core

Rectangle {
    id: splash
    objectName: "splash"
    property string statusText: ""
    color: Theme.background
    ColumnLayout {
        anchors.centerIn: parent
        spacing: 18
        Logo {
            id: logo
            Layout.alignment: Qt.AlignHCenter
            scale: 0.9
            NumberAnimation on scale { from: 0.9; to: 1.0; duration: Helpers.reduceMotion ? 0 : 1000; easing.type: Easing.OutQuart }
        }
        ProgressBar {
            indeterminate: true
            Layout.preferredWidth: 220
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            objectName: "splashStatus"
            text: Helpers.upper(splash.statusText)
            color: Theme.textSecondary
            font.pixelSize: Theme.fontSmall
            Layout.alignment: Qt.AlignHCenter
        }
    }
}
