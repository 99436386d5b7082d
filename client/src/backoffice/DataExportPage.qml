import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The More page's "Export Data" module: a cloud backup run by the server and
// the list of cloud backups, spreadsheets of the products, categories and
// sales, a local backup file of the server's database written on this device,
// and a restore from such a file (confirmed first; staff sign in again
// afterwards, against the restored data). The cloud tiles show for a role
// the server lets run or see the cloud backups.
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
            radius: Theme.radius
            color: tile.hovered ? Theme.surfaceTinted : Theme.surface
            border.color: Theme.border
        }
        contentItem: RowLayout {
            spacing: Theme.spacingLg
            Rectangle {
                Layout.preferredWidth: 44
                Layout.preferredHeight: 44
                radius: Theme.radius
                color: Theme.brandTint
                Label { anchors.centerIn: parent; text: tile.glyph; font.pixelSize: Theme.fontTitleLarge; color: Theme.brand }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: Theme.spacingXxs
                Label { text: tile.title; font.pixelSize: Theme.fontLead; font.weight: Font.DemiBold; color: Theme.textPrimary; Layout.fillWidth: true; wrapMode: Text.Wrap }
                Label { text: tile.description; font.pixelSize: Theme.fontSmall; color: Theme.textSecondary; Layout.fillWidth: true; wrapMode: Text.Wrap }
            }
            Label { text: "\u203A"; font.pixelSize: Theme.fontHeadline; color: Theme.textSecondary }
        }
    }

    ScrollView {
        anchors.fill: parent
        anchors.margins: Theme.spacingXl
        contentWidth: availableWidth
        ColumnLayout {
            width: Math.min(parent.width, 720)
            spacing: Theme.spacingMd
            TitleText { text: "Export Data" }
            Tile {
                objectName: "tileRunCloudBackup"
                visible: ctl.canRunCloudBackup
                glyph: "\u2601"
                title: "Run Cloud Backup"
                description: "Create and upload a POS ZIP backup to the backup server"
                onClicked: ctl.runCloudBackup()
            }
            Tile {
                objectName: "tileViewCloudBackups"
                visible: ctl.canViewCloudBackups
                glyph: "\u2713"
                title: "View Cloud Backups"
                description: "See the latest backup and recent backup history"
                onClicked: ctl.viewCloudBackups()
            }
            Tile {
                objectName: "tileExportProducts"
                glyph: "\u25A3"
                title: "Export Products"
                description: "Download products list as Excel"
                onClicked: ctl.exportSpreadsheet("products")
            }
            Tile {
                objectName: "tileExportCategories"
                glyph: "\u25B2"
                title: "Export Categories"
                description: "Download categories list as Excel"
                onClicked: ctl.exportSpreadsheet("categories")
            }
            Tile {
                objectName: "tileExportSales"
                glyph: "\u2637"
                title: "Export Sales"
                description: "Download sales history as Excel"
                onClicked: ctl.exportSpreadsheet("sales")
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
