import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// A green strip that says a verified desktop update waits, with "Install
// update" (a confirmation, then the installer opens) and, on the main window,
// "Later", which hides it for that installer file. It takes no room while no
// update waits. A failure to open the installer goes to `failed`.
Rectangle {
    id: banner
    objectName: "desktopUpdateBanner"
    property var service: null
    property bool allowLater: true
    signal failed(string message)

    visible: ctl.shown
    implicitHeight: visible ? 56 : 0
    color: Theme.brandTint

    DesktopUpdateBannerController {
        id: ctl
        services: Services
        service: banner.service
        onFailed: (message) => banner.failed(message)
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: Theme.spacingLg
        anchors.rightMargin: Theme.spacingMd
        spacing: Theme.spacingMd
        Label { text: "\u21BB"; font.pixelSize: Theme.fontTitleLarge; color: Theme.brand }
        Label {
            objectName: "updateBannerText"
            Layout.fillWidth: true
            text: ctl.message
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.textPrimary
            font.weight: Font.DemiBold
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        GlossyButton {
            objectName: "installUpdate"
            label: "Install update"
            nominalHeight: 46
            enabled: !ctl.opening
            onTriggered: ctl.install()
        }
        CancelButton {
            objectName: "updateLater"
            visible: banner.allowLater
            label: "Later"
            enabled: !ctl.opening
            onTriggered: ctl.later()
        }
    }
}
