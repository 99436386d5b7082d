import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The top of both product forms: the photo (uploaded, or given as an https
// link), the name and the category. The values belong to the form.
ColumnLayout {
    id: identity
    property var form: null
    property bool editable: true
    property string nameHint: "e.g. French Fries"
    property bool linkShown: false
    readonly property bool hasPhoto: form.imageUrl.trim() !== "" && form.imageError === ""
    spacing: Theme.spacingSm

    RowLayout {
        Layout.fillWidth: true
        spacing: 32
        ColumnLayout {
            spacing: 4
            Rectangle {
                objectName: "photoBox"
                Layout.preferredWidth: 128
                Layout.preferredHeight: 128
                radius: 18
                color: Theme.surfaceMuted
                border.color: identity.hasPhoto ? "transparent" : Theme.border
                clip: true
                Image {
                    id: photo
                    anchors.fill: parent
                    source: identity.hasPhoto ? identity.form.imageUrl.trim() : ""
                    visible: status === Image.Ready
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    sourceSize.width: 256
                }
                ColumnLayout {
                    anchors.centerIn: parent
                    visible: !photo.visible
                    Label { text: "\u25A3"; font.pixelSize: Theme.fontTitle; Layout.alignment: Qt.AlignHCenter; color: identity.editable ? Theme.brand : Theme.textDisabled }
                    Label { text: "Add photo"; font.pixelSize: Theme.fontLabel; color: identity.editable ? Theme.brand : Theme.textDisabled }
                }
            }
            GlossyButton {
                objectName: "photoLinkButton"
                Layout.preferredWidth: 128
                variant: "ghost"
                backgroundColor: Theme.surface
                foregroundColor: Theme.brand
                nominalHeight: Theme.touchTarget
                enabled: identity.editable
                label: identity.linkShown ? "Hide link" : identity.hasPhoto ? "Edit link" : "Insert link"
                onTriggered: identity.linkShown = !identity.linkShown
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: Theme.spacingXs
            AppText { text: "Product name"; size: Theme.fontLabel; font.weight: Font.DemiBold }
            AppTextField {
                objectName: "productName"
                Layout.fillWidth: true
                placeholderText: identity.nameHint
                font.pixelSize: Theme.fontLead
                font.weight: Font.DemiBold
                enabled: identity.editable
                hasError: identity.form.nameError !== ""
                text: identity.form.name
                onTextEdited: identity.form.name = text
            }
            AppText { objectName: "productNameError"; visible: text !== ""; text: identity.form.nameError; color: Theme.danger; size: Theme.fontLabel }
            AppText { Layout.topMargin: Theme.spacingSm; text: "Category"; size: Theme.fontLabel; font.weight: Font.DemiBold }
            CategorySelectField {
                objectName: "productCategory"
                Layout.fillWidth: true
                form: identity.form
                editable: identity.editable
            }
        }
    }
    ColumnLayout {
        visible: identity.linkShown
        Layout.fillWidth: true
        spacing: Theme.spacingXs
        AppText { text: "Image link"; size: Theme.fontLabel; font.weight: Font.DemiBold }
        ImageUploadField {
            id: upload
            Layout.fillWidth: true
            target: 0
            enabled: identity.editable
            Component.onCompleted: address = identity.form.imageUrl
            onAddressChanged: if (identity.form.imageUrl !== address) identity.form.imageUrl = address
            onUploadingStateChanged: (busy) => identity.form.uploading = busy
            Connections {
                target: identity.form
                function onChanged() { if (upload.address !== identity.form.imageUrl) upload.address = identity.form.imageUrl }
            }
        }
        AppText { objectName: "imageLinkError"; visible: text !== ""; text: identity.form.imageError; color: Theme.danger; size: Theme.fontLabel; wrapMode: Text.Wrap; Layout.fillWidth: true }
    }
    AppText { visible: identity.form.uploading; text: "Uploading photo\u2026 you can keep editing."; color: Theme.textSecondary; size: Theme.fontLabel }
}
