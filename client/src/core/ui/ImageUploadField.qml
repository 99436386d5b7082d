import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The image field of a form: a small preview, the picture's address (saved
// by the form with its record), "Upload image" (pick, check, shrink, upload;
// the uploaded address lands in the field) and a status line. The form reads
// `address` when it saves and holds its own save while `uploading`.
ColumnLayout {
    id: field
    objectName: "imageUploadField"
    property int target: 1  // 0: product, 1: category
    property alias address: ctl.address
    readonly property bool uploading: ctl.uploading
    signal uploadingStateChanged(bool uploading)
    spacing: Theme.spacingSm

    ImageUploadFieldController {
        id: ctl
        services: Services
        target: field.target
        onUploadingChanged: (uploading) => field.uploadingStateChanged(uploading)
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: Theme.spacingMd
        Rectangle {
            objectName: "imagePreview"
            Layout.preferredWidth: 72
            Layout.preferredHeight: 72
            radius: Theme.radius
            color: Theme.inputFill
            border.color: Theme.border
            clip: true
            Image {
                id: preview
                objectName: "imagePreviewPicture"
                anchors.fill: parent
                anchors.margins: 1
                source: ctl.previewSource
                sourceSize.width: 144
                fillMode: Image.PreserveAspectCrop
                asynchronous: true
                visible: status === Image.Ready
            }
            Label {
                anchors.centerIn: parent
                visible: preview.status !== Image.Ready
                text: "\u25A3"
                font.pixelSize: Theme.fontDisplay
                color: Theme.textSecondary
            }
        }
        ColumnLayout {
          Layout.fillWidth: true
          spacing: Theme.spacingXs
          Label { text: "Image URL (Optional)"; font.pixelSize: Theme.fontSmall; color: Theme.textSecondary }
          AppTextField {
            objectName: "imageAddress"
            Layout.fillWidth: true
            placeholderText: "https://..."
            inputMethodHints: Qt.ImhUrlCharactersOnly
            enabled: !ctl.uploading
            text: ctl.address
            onTextEdited: ctl.editAddress(text)
          }
        }
    }
    Flow {
        Layout.fillWidth: true
        spacing: Theme.spacingMd
        GlossyButton {
            objectName: "uploadImage"
            variant: "outline"
            backgroundColor: Theme.surface
            foregroundColor: Theme.brand
            iconText: "\u21E7"
            label: "Upload image"
            nominalHeight: Theme.touchTarget
            enabled: !ctl.uploading
            onTriggered: ctl.upload()
        }
        GlossyButton {
            objectName: "retryUpload"
            visible: ctl.canRetry
            variant: "ghost"
            backgroundColor: "transparent"
            foregroundColor: Theme.brand
            label: "Retry upload"
            nominalHeight: Theme.touchTarget
            enabled: !ctl.uploading
            onTriggered: ctl.retryUpload()
        }
        BusyIndicator {
            objectName: "uploadSpinner"
            visible: ctl.uploading
            running: visible
            implicitWidth: 44
            implicitHeight: 44
        }
    }
    Label {
        objectName: "imageStatus"
        Layout.fillWidth: true
        text: ctl.statusLine
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: Theme.fontSmall
        color: ctl.errorMessage !== "" && !ctl.uploading ? Theme.error : Theme.textSecondary
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }
}
