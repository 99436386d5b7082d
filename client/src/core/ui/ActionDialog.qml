import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// A confirm dialog: title, content, "Cancel" and "Confirm". "Confirm" closes it
// with true, so the action runs after the dialog has gone; "Cancel" and a click
// outside close it with no value.
DialogFrame {
    id: dialog
    property string title: ""
    property string text: ""
    property Component content
    width: 400
    contentItem: ColumnLayout {
        spacing: Theme.spacingLg
        TitleText { text: dialog.title; Layout.fillWidth: true }
        AppText { objectName: "actionDialogText"; visible: dialog.text !== ""; text: dialog.text; Layout.fillWidth: true; wrapMode: Text.Wrap }
        Loader { sourceComponent: dialog.content; Layout.fillWidth: true }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: Theme.spacingMd
            CancelButton { objectName: "actionDialogCancel"; onTriggered: dialog.finish(undefined) }
            PrimaryButton { objectName: "actionDialogConfirm"; label: "Confirm"; iconText: "\u2713"; nominalHeight: 52; onTriggered: dialog.finish(true) }
        }
    }
}
