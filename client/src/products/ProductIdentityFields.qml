import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The top of both product forms: the photo (uploaded by a tap on the box, or
// given as an https link), the name and the category. The values belong to
// the form; the photo box keeps only the picked picture and the last failure.
ColumnLayout {
    id: identity
    property var form: null
    property bool editable: true
    property string nameHint: "e.g. French Fries"
    property bool linkShown: false
    readonly property bool linkIsPhoto: form.imageUrl.trim() !== "" && form.imageError === ""
    readonly property bool hasPhoto: photoCtl.preview !== "" || linkIsPhoto
    // The box follows the height of the name and category column, less the link button under it.
    readonly property real boxSize: Math.max(88, Math.min(220, nameColumn.implicitHeight - 4 - 30))
    spacing: Theme.spacingSm

    ProductPhotoController {
        id: photoCtl
        services: Services
        form: identity.form
        onUploaded: identity.linkShown = false
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 32
        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            spacing: 4
            Item {
                Layout.preferredWidth: identity.boxSize
                Layout.preferredHeight: identity.boxSize
                Rectangle {
                    anchors.fill: parent
                    radius: 18
                    color: Theme.surfaceMuted
                }
                Image {
                    id: picked
                    objectName: "photoPreview"
                    anchors.fill: parent
                    source: photoCtl.preview
                    visible: source != "" && status === Image.Ready
                    fillMode: Image.PreserveAspectCrop
                    sourceSize.width: 280
                }
                Image {
                    id: remote
                    anchors.fill: parent
                    source: photoCtl.preview === "" && !photoCtl.uploading && identity.linkIsPhoto ? identity.form.imageUrl.trim() : ""
                    visible: source != "" && status === Image.Ready
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    sourceSize.width: 256
                }
                Rectangle {
                    // A veil over the picture while it uploads.
                    anchors.fill: parent
                    radius: 18
                    visible: photoCtl.uploading && picked.visible
                    color: Qt.rgba(Theme.surface.r, Theme.surface.g, Theme.surface.b, 0.55)
                }
                Canvas {
                    // The dashed outline of an empty box.
                    anchors.fill: parent
                    visible: !identity.hasPhoto
                    onWidthChanged: requestPaint()
                    onVisibleChanged: requestPaint()
                    onPaint: {
                        const ctx = getContext("2d")
                        ctx.reset()
                        ctx.strokeStyle = String(Theme.textMuted)
                        ctx.lineWidth = 2
                        ctx.setLineDash([3, 2.5])
                        ctx.beginPath()
                        ctx.roundedRect(1, 1, width - 2, height - 2, 17, 17)
                        ctx.stroke()
                    }
                }
                BusyIndicator {
                    objectName: "photoSpinner"
                    anchors.centerIn: parent
                    visible: photoCtl.uploading
                    running: visible
                    implicitWidth: 36
                    implicitHeight: 36
                }
                ColumnLayout {
                    anchors.centerIn: parent
                    visible: !photoCtl.uploading && !picked.visible && !remote.visible
                    Label { text: "\u25A3"; font.pixelSize: Theme.fontTitle; Layout.alignment: Qt.AlignHCenter; color: identity.editable ? Theme.brand : Theme.textDisabled }
                    Label { objectName: "photoPlaceholder"; text: "Add photo"; font.pixelSize: Theme.fontLabel; color: identity.editable ? Theme.brand : Theme.textDisabled }
                }
                AbstractButton {
                    objectName: "photoBox"
                    anchors.fill: parent
                    enabled: identity.editable && !photoCtl.uploading
                    onClicked: photoCtl.upload()
                }
                AbstractButton {
                    id: removePhoto
                    objectName: "photoRemove"
                    visible: identity.hasPhoto && !photoCtl.uploading && identity.editable
                    width: 30
                    height: 30
                    x: parent.width - width + 8
                    y: -8
                    ToolTip.visible: hovered
                    ToolTip.text: "Remove photo"
                    onClicked: photoCtl.remove()
                    background: Rectangle { radius: width / 2; color: Theme.surface; border.color: Theme.border }
                    contentItem: Label { text: "\u2715"; font.pixelSize: 12; color: Theme.textPrimary; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
                }
            }
            GlossyButton {
                objectName: "photoLinkButton"
                Layout.preferredWidth: identity.boxSize
                variant: "ghost"
                backgroundColor: Theme.surface
                foregroundColor: Theme.brand
                nominalHeight: 30
                contentPadding: 4
                enabled: identity.editable
                label: identity.linkShown ? "Hide link" : identity.linkIsPhoto ? "Edit link" : "Insert link"
                onTriggered: identity.linkShown = !identity.linkShown
            }
        }
        ColumnLayout {
            id: nameColumn
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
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
    AppText {
        objectName: "photoUploading"
        visible: photoCtl.uploading
        text: "Uploading photo\u2026 you can keep editing."
        color: Theme.textSecondary
        size: Theme.fontLabel
    }
    AppText {
        objectName: "photoError"
        visible: !photoCtl.uploading && text !== ""
        text: photoCtl.error
        color: Theme.danger
        size: Theme.fontLabel
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
    ColumnLayout {
        visible: identity.linkShown
        Layout.fillWidth: true
        spacing: Theme.spacingXs
        AppText { text: "Image link"; size: Theme.fontLabel; font.weight: Font.DemiBold }
        AppTextField {
            id: linkField
            objectName: "imageAddress"
            Layout.fillWidth: true
            placeholderText: "https://\u2026"
            inputMethodHints: Qt.ImhUrlCharactersOnly
            enabled: identity.editable && !photoCtl.uploading
            hasError: identity.form.imageError !== ""
            text: identity.form.imageUrl
            onTextEdited: {
                identity.form.imageUrl = text
                photoCtl.linkEdited()
            }
        }
        AppText { objectName: "imageLinkError"; visible: text !== ""; text: identity.form.imageError; color: Theme.danger; size: Theme.fontLabel; wrapMode: Text.Wrap; Layout.fillWidth: true }
    }
    onLinkShownChanged: if (linkShown) linkField.forceActiveFocus()
}
