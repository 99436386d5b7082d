import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The program's file chooser on the dialog stack: the folder named in the path
// bar is the one listed, with its folders and the files the filters allow; the
// name field takes a name, a folder or a whole path. Closes with the chosen
// file's path, or with nothing when the person cancels. Saving, the name
// proposed is one no file in the folder has, and a file that is there is
// replaced only once the person has said so.
DialogFrame {
    id: dialog
    objectName: "fileChooserDialog"
    property string title: ""
    property bool saving: false
    property string suggestedName: ""
    property string defaultSuffix: ""
    property var nameFilters: []
    property var folder
    width: Math.min(720, parent ? parent.width - 32 : 720)
    height: Math.min(560, parent ? parent.height - 32 : 560)

    FileChooserController {
        id: chooser
        saving: dialog.saving
        nameFilters: dialog.nameFilters
        defaultSuffix: dialog.defaultSuffix
    }
    Component.onCompleted: {
        chooser.folder = dialog.folder
        if (dialog.saving)
            chooser.suggestedName = dialog.suggestedName
    }

    function acceptChoice() {
        const path = chooser.accept()
        if (path === "")
            return
        const question = chooser.replaceQuestion(path)
        if (question.title === undefined) {
            dialog.finish(path)
            return
        }
        replaceAnswer.path = path
        replaceAnswer.dialogId = Ui.openDialog("ConfirmDialog", { title: question.title, text: question.text,
                                                                  yesLabel: "Replace", yesColor: Theme.danger })
    }
    Connections {
        id: replaceAnswer
        property int dialogId: -1
        property string path: ""
        target: Ui
        function onDialogClosed(id, value) {
            if (id !== replaceAnswer.dialogId) return
            replaceAnswer.dialogId = -1
            if (value === true) dialog.finish(replaceAnswer.path)
        }
    }

    contentItem: ColumnLayout {
        spacing: Theme.spacingMd
        TitleText { objectName: "fileChooserTitle"; text: dialog.title; Layout.fillWidth: true; elide: Text.ElideRight }
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spacingSm
            GlossyButton {
                objectName: "fileChooserUp"
                variant: "ghost"
                backgroundColor: Theme.surface
                foregroundColor: Theme.textPrimary
                label: "\u2191"
                nominalHeight: Theme.touchTarget
                ToolTip.visible: hovered
                ToolTip.text: "Up one folder"
                onTriggered: chooser.up()
            }
            AppTextField {
                objectName: "fileChooserPath"
                Layout.fillWidth: true
                text: chooser.folderPath
                onAccepted: chooser.openFolder(text)
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: Theme.radius
            color: Theme.surface
            border.color: Theme.border
            clip: true
            ListView {
                id: entries
                objectName: "fileChooserList"
                anchors.fill: parent
                anchors.margins: 1
                clip: true
                model: chooser.entries
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar { }
                delegate: ItemDelegate {
                    required property string path
                    required property string name
                    required property bool folder
                    required property string detail
                    objectName: "fileEntry-" + name
                    width: entries.width
                    highlighted: !folder && chooser.fileName === name
                    onClicked: chooser.pick(path)
                    onDoubleClicked: if (!folder) dialog.acceptChoice()
                    contentItem: RowLayout {
                        spacing: Theme.spacingSm
                        AppText { text: name; font.weight: folder ? Font.DemiBold : Font.Normal; Layout.fillWidth: true; elide: Text.ElideMiddle; wrapMode: Text.NoWrap }
                        AppText { text: detail; color: Theme.textSecondary; size: Theme.fontSmall; wrapMode: Text.NoWrap }
                    }
                }
            }
            AppText {
                objectName: "fileChooserEmpty"
                anchors.centerIn: parent
                visible: entries.count === 0
                text: "Nothing to choose here"
                color: Theme.textSecondary
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spacingSm
            AppText { text: dialog.saving ? "File name" : "File"; wrapMode: Text.NoWrap }
            AppTextField {
                objectName: "fileChooserName"
                Layout.fillWidth: true
                text: chooser.fileName
                onTextEdited: chooser.fileName = text
                onAccepted: dialog.acceptChoice()
            }
        }
        AppText {
            objectName: "fileChooserError"
            visible: chooser.error !== ""
            text: chooser.error
            color: Theme.danger
            Layout.fillWidth: true
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: Theme.spacingMd
            CancelButton {
                objectName: "fileChooserCancel"
                onTriggered: dialog.finish(undefined)
            }
            PrimaryButton {
                objectName: "fileChooserAccept"
                label: dialog.saving ? "Save" : "Open"
                nominalHeight: Theme.touchTarget
                onTriggered: dialog.acceptChoice()
            }
        }
    }
}
