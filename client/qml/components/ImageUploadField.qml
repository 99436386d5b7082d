import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// An image for a record: a preview, the address field, "Upload image" (pick
// and upload through the image upload service) and a status line. The form
// saves the address with its record; `uploadingChanged` lets it hold its own
// save back meanwhile. Previews load only https addresses.
ColumnLayout {
    id: field
    property alias address: ctl.address
    property alias category: ctl.category
    signal uploadingChanged(bool uploading)
    spacing: 8

    ImageUploadFieldController {
        id: ctl
        services: Services
        onUploadingChanged: function (busy) { field.uploadingChanged(busy) }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 10
        Rectangle {
            Layout.preferredWidth: 72
            Layout.preferredHeight: 72
            radius: 10
            color: Theme.surfaceTinted
            clip: true
            Image {
                id: preview
                anchors.fill: parent
                fillMode: Image.PreserveAspectCrop
                asynchronous: true
                source: ctl.previewAddress
                visible: status === Image.Ready
            }
            Label { anchors.centerIn: parent; visible: !preview.visible; text: "\uD83D\uDDBC"; font.pixelSize: 24; color: Theme.textSecondary }
        }
        AppTextField {
            objectName: "imageAddress"
            Layout.fillWidth: true
            label: "Image URL (Optional)"
            placeholderText: "https://..."
            inputMethodHints: Qt.ImhUrlCharactersOnly
            enabled: !ctl.uploading
            text: ctl.address
            onTextEdited: ctl.address = text
        }
    }
    Flow {
        Layout.fillWidth: true
        spacing: 8
        Button {
            objectName: "uploadImage"
            text: "\u2B71 Upload image"
            enabled: !ctl.uploading
            onClicked: ctl.upload(false)
        }
        Button {
            objectName: "retryUpload"
            visible: ctl.canRetry
            text: "Retry upload"
            flat: true
            enabled: !ctl.uploading
            onClicked: ctl.upload(true)
        }
        BusyIndicator { visible: ctl.uploading; running: visible; implicitWidth: 28; implicitHeight: 28 }
    }
    AppText {
        objectName: "imageStatus"
        Layout.fillWidth: true
        size: 12
        text: ctl.statusText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: ctl.errorMessage !== "" ? Theme.error : Theme.textSecondary
        Accessible.role: Accessible.AlertMessage
    }
}
