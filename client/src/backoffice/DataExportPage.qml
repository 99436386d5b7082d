import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The More page's "Export Data" module: the shop's safety actions. A cloud
// backup run by the server, a local backup file of the server's database
// written on this device, and a restore from such a file (staff sign in
// again afterwards, against the restored data).
Item {
    id: page
    objectName: "dataExportPage"

    DataExportPageController {
        id: ctl
        services: Services
        session: typeof Session !== "undefined" ? Session : null
    }

    component Tile: ItemDelegate {
        id: tile
        property string glyph: ""
        property string title: ""
        property string description: ""
        Layout.fillWidth: true
        implicitHeight: 76
        enabled: !ctl.working
        background: Rectangle {
            radius: 12
            color: tile.hovered ? Theme.surfaceTinted : Theme.surface
            border.color: Theme.border
        }
        contentItem: RowLayout {
            spacing: 16
            Rectangle {
                Layout.preferredWidth: 44
                Layout.preferredHeight: 44
                radius: 12
                color: Theme.brandTint
                Label { anchors.centerIn: parent; text: tile.glyph; font.pixelSize: 20; color: Theme.brand }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label { text: tile.title; font.pixelSize: 15; font.weight: Font.DemiBold; color: Theme.textPrimary; Layout.fillWidth: true; wrapMode: Text.Wrap }
                Label { text: tile.description; font.pixelSize: 12; color: Theme.textSecondary; Layout.fillWidth: true; wrapMode: Text.Wrap }
            }
            Label { text: "\u203A"; font.pixelSize: 22; color: Theme.textSecondary }
        }
    }

    ScrollView {
        anchors.fill: parent
        anchors.margins: 24
        contentWidth: availableWidth
        ColumnLayout {
            width: Math.min(parent.width, 720)
            spacing: 12
            TitleText { text: "Export Data" }
            Tile {
                objectName: "tileRunCloudBackup"
                glyph: "\u2601"
                title: "Run Cloud Backup"
                description: "Create and upload a POS ZIP backup to the backup server"
                onClicked: ctl.runCloudBackup()
            }
            Tile {
                objectName: "tileExportLocalBackup"
                glyph: "\u21E9"
                title: "Export Local Backup File"
                description: "Save a local JSON backup file from this device"
                onClicked: ctl.exportLocalBackup()
            }
            Tile {
                objectName: "tileRestoreLocalBackup"
                glyph: "\u21BA"
                title: "Restore Local Backup File"
                description: "Replace this device data with a saved local backup file"
                onClicked: ctl.restoreLocalBackup()
            }
        }
    }
}
