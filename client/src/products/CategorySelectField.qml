import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The chosen category of a product form; a tap opens the category picker.
AbstractButton {
    id: field
    property var form: null   // the form's controller: categoryId, categoryName, categoryMatches
    property bool editable: true
    implicitHeight: Theme.touchTarget + 4
    enabled: editable
    onClicked: {
        const id = Ui.openDialog("CategoryPickerDialog", { source: field.form, chosenId: field.form.categoryId })
        pickerResult.dialogId = id
    }
    Connections {
        id: pickerResult
        property int dialogId: -1
        target: Ui
        function onDialogClosed(id, value) {
            if (id !== pickerResult.dialogId) return
            pickerResult.dialogId = -1
            if (value !== undefined && value !== null) field.form.categoryId = value
        }
    }
    background: Rectangle { radius: 12; color: Theme.surface; border.color: Theme.border }
    contentItem: RowLayout {
        spacing: Theme.spacingSm
        Rectangle {
            Layout.leftMargin: 8
            Layout.preferredWidth: 32; Layout.preferredHeight: 32; radius: 8
            color: Theme.neutralFill
            Label { anchors.centerIn: parent; text: field.form.categoryName !== "" ? field.form.categoryName.charAt(0).toUpperCase() : "\u25A4"; color: Theme.textSecondary; font.weight: Font.Bold }
        }
        Label {
            objectName: "categoryFieldText"
            Layout.fillWidth: true
            elide: Text.ElideRight
            text: field.form.categoryName !== "" ? field.form.categoryName : "Choose category"
            color: field.form.categoryName !== "" ? Theme.textPrimary : Theme.textMuted
        }
        Label { Layout.rightMargin: 12; text: "\u21C5"; color: field.editable ? Theme.textSecondary : Theme.textDisabled }
    }
}
