import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The order's notes: "Save" closes with the trimmed text (blanks clear the
// notes), "Cancel" closes with nothing.
DialogFrame {
    id: dialog
    objectName: "orderNotesDialog"
    property string notes: ""
    width: Math.min(480, parent ? parent.width - 32 : 480)
    contentItem: ColumnLayout {
        spacing: Theme.spacingMd
        TitleText { text: "Order Notes" }
        NoteArea {
            id: field
            objectName: "orderNotesField"
            Layout.fillWidth: true
            Layout.preferredHeight: 110
            text: dialog.notes
            placeholderText: "Add any order note"
            Component.onCompleted: forceActiveFocus()
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            CancelButton { objectName: "orderNotesCancel"; onTriggered: dialog.finish(undefined) }
            PrimaryButton {
                objectName: "orderNotesSave"
                label: "Save"
                nominalHeight: Theme.touchTarget
                onTriggered: dialog.finish(field.text.trim())
            }
        }
    }
}
