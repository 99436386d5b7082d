import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// A green strip offering a downloaded, verified desktop installer; takes no
// room while there is none (or it was put off with "Later").
Rectangle {
    id: banner
    objectName: "updateBanner"
    property bool allowLater: true
    signal openFailed(string message)
    visible: ctl.visible
    implicitHeight: visible ? 52 : 0
    color: "#E7EFE8"

    UpdateBannerController {
        id: ctl
        services: Services
        onOpenFailed: function (message) { banner.openFailed(message) }
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 12
        Label { text: "\u21E9"; color: Theme.brand; font.pixelSize: 20 }
        Label {
            objectName: "updateMessage"
            text: ctl.message
            textFormat: Text.PlainText
            Accessible.role: Accessible.AlertMessage
            Layout.fillWidth: true
            elide: Text.ElideRight
        }
        PrimaryButton {
            objectName: "installUpdate"
            label: "Install update"
            nominalHeight: 36
            enabled: !ctl.opening
            onTriggered: ctl.install()
        }
        Button {
            objectName: "updateLater"
            visible: banner.allowLater
            text: "Later"
            flat: true
            enabled: !ctl.opening
            onClicked: ctl.later()
        }
    }
}
