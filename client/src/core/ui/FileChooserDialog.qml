import QtQuick
import QtQuick.Dialogs
import Ravelto.Core

// The platform's file dialog on the dialog stack: closes with the chosen
// file's URL, or with nothing when the person cancels.
Item {
    id: chooser
    property int dialogId: 0
    property string title: ""
    property bool saving: false
    property string suggestedName: ""
    property string defaultSuffix: ""
    property var nameFilters: []
    property url folder
    property bool finished: false

    function finish(value) {
        if (finished)
            return
        finished = true
        Ui.closeDialog(dialogId, value)
    }

    FileDialog {
        id: dialog
        title: chooser.title
        fileMode: chooser.saving ? FileDialog.SaveFile : FileDialog.OpenFile
        nameFilters: chooser.nameFilters
        defaultSuffix: chooser.defaultSuffix
        currentFolder: chooser.folder
        onAccepted: chooser.finish(selectedFile.toString())
        onRejected: chooser.finish(undefined)
    }

    Component.onCompleted: {
        if (saving && suggestedName !== "")
            dialog.selectedFile = chooser.folder + "/" + suggestedName
        dialog.open()
    }

    Connections {
        target: Ui
        function onCloseRequested(id, value) {
            if (id === chooser.dialogId)
                chooser.finish(value)
        }
    }
}
