import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// Adds a category, or renames, re-pictures or deletes one. Closes only once
// the server has confirmed; a refusal stays on screen with the server's words.
DialogFrame {
    id: dialog
    objectName: "categoryFormDialog"
    property var controller: null
    width: Math.min(480, parent ? parent.width - 32 : 480)
    padding: Theme.spacingXl
    closePolicy: controller && controller.busy ? Popup.NoAutoClose : (Popup.CloseOnEscape | Popup.CloseOnPressOutside)
    Connections { target: dialog.controller; function onFinished() { dialog.finish(true) } }

    contentItem: ColumnLayout {
        spacing: Theme.spacingMd
        RowLayout {
            Layout.fillWidth: true
            TitleText { objectName: "categoryFormTitle"; text: dialog.controller.title; Layout.fillWidth: true }
            GlossyButton {
                objectName: "categoryDelete"
                visible: dialog.controller.editing
                variant: "outline"
                backgroundColor: Theme.surface
                foregroundColor: Theme.danger
                label: "Delete"
                nominalHeight: Theme.touchTarget
                enabled: !dialog.controller.busy
                ToolTip.visible: hovered
                ToolTip.text: "Delete Category"
                onTriggered: dialog.controller.remove()
            }
        }
        AppText { text: "Category Name"; size: Theme.fontLabel; font.weight: Font.DemiBold }
        AppTextField {
            objectName: "categoryName"
            Layout.fillWidth: true
            text: dialog.controller.name
            hasError: dialog.controller.nameError !== ""
            onTextEdited: dialog.controller.name = text
        }
        AppText { objectName: "categoryNameError"; visible: text !== ""; text: dialog.controller.nameError; color: Theme.danger; size: Theme.fontLabel }
        ImageUploadField {
            id: image
            Layout.fillWidth: true
            target: 1
            Component.onCompleted: address = dialog.controller.imageUrl
            onAddressChanged: dialog.controller.imageUrl = address
            onUploadingStateChanged: (busy) => dialog.controller.uploading = busy
        }
        AppText { objectName: "categoryFormError"; visible: text !== ""; text: dialog.controller.errorText; color: Theme.danger; font.weight: Font.DemiBold; wrapMode: Text.Wrap; Layout.fillWidth: true }
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spacingMd
            CancelButton {
                objectName: "categoryCancel"
                enabled: !dialog.controller.busy
                onTriggered: dialog.finish(undefined)
            }
            GlossyButton {
                objectName: "categorySubmit"
                Layout.fillWidth: true
                label: dialog.controller.submitLabel
                nominalHeight: Theme.touchTarget
                loading: dialog.controller.busy
                enabled: !dialog.controller.uploading
                onTriggered: dialog.controller.submit()
            }
        }
    }
}
