import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// A yes-or-no question with the caller's button labels (and, for a
// destructive yes, its colour); closes with true for yes and with no value
// for no or a click outside.
DialogFrame {
    id: dialog
    objectName: "confirmDialog"
    property string title: ""
    property string text: ""
    property string noLabel: "Cancel"
    property string yesLabel: "Confirm"
    property color yesColor: Theme.brand
    width: Math.min(440, parent ? parent.width - 32 : 440)
    contentItem: ColumnLayout {
        spacing: Theme.spacingLg
        TitleText { objectName: "confirmTitle"; text: dialog.title; Layout.fillWidth: true; wrapMode: Text.Wrap }
        AppText { objectName: "confirmText"; text: dialog.text; Layout.fillWidth: true; wrapMode: Text.Wrap }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: Theme.spacingMd
            CancelButton { objectName: "confirmNo"; label: dialog.noLabel; onTriggered: dialog.finish(undefined) }
            PrimaryButton { objectName: "confirmYes"; label: dialog.yesLabel; backgroundColor: dialog.yesColor; nominalHeight: Theme.touchTarget; onTriggered: dialog.finish(true) }
        }
    }
}
