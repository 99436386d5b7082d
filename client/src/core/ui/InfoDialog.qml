import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// A short notice with one "Got it" button.
DialogFrame {
    id: dialog
    property string title: ""
    property string text: ""
    width: 420
    contentItem: ColumnLayout {
        spacing: 14
        TitleText { text: dialog.title; Layout.fillWidth: true }
        AppText { text: dialog.text; color: Theme.textSecondary; Layout.fillWidth: true }
        CancelButton {
            objectName: "gotIt"
            label: "Got it"
            Layout.alignment: Qt.AlignRight
            onTriggered: dialog.finish(true)
        }
    }
}
