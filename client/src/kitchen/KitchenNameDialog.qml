import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto
import Ravelto.Core

// Asks for one name (a station's or a screen's); closes with the trimmed text.
DialogFrame {
    id: dialog
    objectName: "kitchenNameDialog"
    property var owner: null
    property string title: ""
    property string label: ""
    property string value: ""
    property string saveLabel: "Save"
    property string emptyError: ""
    property int maxLength: 32767
    property string problem: ""
    width: Math.min(420, parent ? parent.width - 32 : 420)
    function save() {
        const text = field.text.trim()
        if (text.length === 0 && dialog.emptyError.length > 0) { dialog.problem = dialog.emptyError; return }
        dialog.finish(text)
    }
    onOpened: field.forceActiveFocus()
    contentItem: ColumnLayout {
        spacing: Theme.spacingMd
        TitleText { text: dialog.title; Layout.fillWidth: true }
        AppTextField {
            id: field
            objectName: "kitchenNameField"
            Layout.fillWidth: true
            label: dialog.label
            text: dialog.value
            maximumLength: dialog.maxLength
            hasError: dialog.problem.length > 0
            onAccepted: dialog.save()
        }
        AppText { objectName: "kitchenNameError"; visible: dialog.problem.length > 0; text: dialog.problem; color: Theme.danger; size: Theme.fontSmall }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            CancelButton { objectName: "kitchenNameCancel"; onTriggered: dialog.finish(undefined) }
            KitchenButton { objectName: "kitchenNameSave"; text: dialog.saveLabel; highlighted: true; onClicked: dialog.save() }
        }
    }
}
