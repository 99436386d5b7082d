import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The settings' Updates section: the installed version, the state of the
// update check with "Check now", and the update banner (without "Later")
// while a verified update waits.
ColumnLayout {
    id: section
    objectName: "desktopUpdateSettings"
    spacing: Theme.spacingMd
    signal failed(string message)

    DesktopUpdateSettingsController {
        id: ctl
        services: Services
    }

    Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: card.height + 32
        radius: Theme.radiusLg
        color: Theme.surface
        border.color: Theme.border
        Column {
            id: card
            x: 16
            y: 16
            width: parent.width - 32
            spacing: Theme.spacingMd
            RowLayout {
                width: card.width
                spacing: Theme.spacingLg
                Rectangle {
                    Layout.preferredWidth: 44
                    Layout.preferredHeight: 44
                    Layout.alignment: Qt.AlignTop
                    radius: Theme.radius
                    color: Theme.brandTint
                    Label { anchors.centerIn: parent; text: "\u2191"; font.pixelSize: Theme.fontTitleLarge; color: Theme.brand }
                }
                Column {
                    Layout.fillWidth: true
                    spacing: Theme.spacingXxs
                    Label { objectName: "versionTitle"; width: parent.width; text: ctl.versionTitle; font.pixelSize: Theme.fontLead; font.weight: Font.DemiBold; color: Theme.textPrimary }
                    Label {
                        objectName: "updateStatus"
                        width: parent.width
                        text: ctl.statusLine
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: ctl.statusIsError ? Theme.error : Theme.textSecondary
                        Accessible.role: Accessible.AlertMessage
                        Accessible.name: text
                    }
                }
                GlossyButton {
                    objectName: "checkNow"
                    Layout.alignment: Qt.AlignTop
                    variant: "outline"
                    backgroundColor: Theme.surface
                    foregroundColor: Theme.brand
                    iconText: "\u21BB"
                    label: "Check now"
                    loading: ctl.checking
                    nominalHeight: 46
                    enabled: ctl.canCheck
                    ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs; ToolTip.visible: hovered
                    ToolTip.text: "Check for updates"
                    onTriggered: ctl.checkNow()
                }
            }
            DesktopUpdateBanner {
                objectName: "settingsUpdateBanner"
                width: card.width
                height: implicitHeight
                service: ctl.service
                allowLater: false
                radius: Theme.radius
                onFailed: (message) => section.failed(message)
            }
        }
    }
    Label {
        text: "Ravelto also checks automatically each time the app opens."
        color: Theme.textSecondary
        font.pixelSize: Theme.fontSmall
    }
}
