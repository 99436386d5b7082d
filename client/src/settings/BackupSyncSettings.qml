import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto
import Ravelto.Core

// The "Backup & Sync" tab: the state of the shop's cloud backup with
// "Back up now", and whether this terminal's settings are in step.
ColumnLayout {
    id: tab
    objectName: "backupSyncSettings"
    property var session: null
    spacing: Theme.spacingLg
    BackupSyncController { id: ctl; services: Services; session: tab.session }

    SettingsCard {
        Layout.fillWidth: true
        visible: !ctl.hasSession
        AppText { objectName: "backupSignIn"; text: "Sign in to view backup and sync status."; color: Theme.textSecondary }
    }

    Rectangle {
        id: panel
        objectName: "backupPanel"
        visible: ctl.hasSession
        Layout.fillWidth: true
        implicitHeight: panelGrid.implicitHeight + 2 * Theme.spacingLg
        radius: Theme.radiusLg
        color: ctl.needsAttention ? Theme.warningFill : Theme.successFill
        border.color: ctl.needsAttention ? Theme.warningBorder : Theme.successBorder
        GridLayout {
            id: panelGrid
            x: Theme.spacingLg; y: Theme.spacingLg
            width: panel.width - 2 * Theme.spacingLg
            columns: width >= 560 ? 2 : 1
            columnSpacing: Theme.spacingLg
            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.spacingMd
                Label {
                    Layout.alignment: Qt.AlignTop
                    text: ctl.needsAttention ? "\u26A0" : (ctl.backupOn ? "\u2601\u2713" : "\u2205")
                    font.pixelSize: Theme.fontTitleLarge
                    color: ctl.needsAttention ? Theme.warningStrong : Theme.success
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    AppText { objectName: "backupHeadline"; Layout.fillWidth: true; wrapMode: Text.Wrap; text: ctl.headline; size: Theme.fontLead; font.weight: Font.Bold; color: ctl.needsAttention ? Theme.warningText : Theme.textPrimary }
                    AppText { objectName: "backupDetail"; Layout.fillWidth: true; wrapMode: Text.Wrap; visible: text.length > 0; text: ctl.detail; textFormat: Text.PlainText; color: ctl.needsAttention ? Theme.warningText : Theme.textSecondary }
                }
            }
            GlossyButton {
                objectName: "backUpNow"
                Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                label: ctl.backupButtonLabel
                nominalHeight: 46
                enabled: ctl.canRunBackup
                onTriggered: ctl.backUpNow()
            }
        }
    }

    SettingsCard {
        Layout.fillWidth: true
        visible: ctl.hasSession
        ColumnLayout {
            width: parent.width
            spacing: Theme.spacingSm
            GridLayout {
                id: syncRow
                Layout.fillWidth: true
                // Side by side, 24 apart, while both groups fit; else the right one wraps below, 12 apart.
                readonly property bool sideBySide: syncLeft.implicitWidth + syncRight.implicitWidth + 24 <= parent.width
                columns: sideBySide ? 3 : 1
                columnSpacing: 24
                rowSpacing: 12
                RowLayout {
                    id: syncLeft
                    spacing: Theme.spacingMd
                    Label {
                        objectName: "syncIcon"
                        text: ctl.syncState === "synced" ? "\u2601\u2713" : "\u2205"
                        color: ctl.syncState === "synced" ? Theme.success
                               : ctl.syncState === "attention" ? Theme.warningStrong : Theme.textSecondary
                        font.pixelSize: Theme.fontTitle
                    }
                    AppText { objectName: "syncLabel"; text: ctl.syncLabel; font.weight: Font.DemiBold }
                }
                Item { visible: syncRow.sideBySide; Layout.fillWidth: true }
                RowLayout {
                    id: syncRight
                    spacing: Theme.spacingSm
                    AppText { objectName: "syncDate"; visible: text.length > 0; text: ctl.syncDate; color: Theme.textSecondary }
                    ToolButton {
                        objectName: "refreshSettings"
                        text: "\u21BB"
                        enabled: ctl.canRefresh
                        ToolTip.visible: hovered
                        ToolTip.text: "Refresh settings"
                        Accessible.name: "Refresh settings"
                        onClicked: ctl.refreshSettings()
                    }
                }
            }
            AppText { objectName: "syncError"; Layout.fillWidth: true; wrapMode: Text.Wrap; visible: text.length > 0; text: ctl.syncError; textFormat: Text.PlainText; color: Theme.error }
        }
    }
}
