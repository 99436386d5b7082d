import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The cloud backups as they were when the sheet opened: the latest one,
// highlighted, and the recent ones in the server's order.
DialogFrame {
    id: sheet
    objectName: "cloudBackupsSheet"
    property var latest: null
    property var recent: []
    width: Math.min(640, parent ? parent.width - 32 : 640)
    height: Math.min(implicitHeight, parent ? parent.height - 32 : implicitHeight)
    background: Rectangle { radius: Theme.radiusSheet; color: Theme.surface }

    component BackupCard: Rectangle {
        id: card
        property var backup
        property bool highlighted: false
        Layout.fillWidth: true
        implicitHeight: lines.implicitHeight + 24
        radius: Theme.radius
        color: highlighted ? Theme.infoFill : Theme.surfaceMuted
        border.color: highlighted ? Theme.info : Theme.border
        ColumnLayout {
            id: lines
            x: 12; y: 12
            width: parent.width - 24
            spacing: 2
            AppText { objectName: card.objectName + "-id"; text: card.backup.id; font.weight: Font.Bold; Layout.fillWidth: true; elide: Text.ElideMiddle }
            AppText { objectName: card.objectName + "-created"; text: card.backup.created; size: Theme.fontSmall; Layout.fillWidth: true }
            AppText { objectName: card.objectName + "-size"; text: card.backup.size; size: Theme.fontSmall; Layout.fillWidth: true }
            AppText { objectName: card.objectName + "-object"; text: card.backup.object; size: Theme.fontSmall; Layout.fillWidth: true; elide: Text.ElideMiddle }
        }
    }

    contentItem: ColumnLayout {
        spacing: Theme.spacingMd
        RowLayout {
            Layout.fillWidth: true
            TitleText { text: "Cloud Backups"; Layout.fillWidth: true }
            ToolButton { objectName: "closeCloudBackups"; text: "\u2715"; onClicked: sheet.finish(undefined) }
        }
        AppText { visible: sheet.latest !== null && sheet.latest !== undefined; text: "Latest Backup"; font.weight: Font.DemiBold }
        Loader {
            Layout.fillWidth: true
            active: sheet.latest !== null && sheet.latest !== undefined
            visible: active
            sourceComponent: BackupCard { objectName: "latestBackupCard"; backup: sheet.latest; highlighted: true }
        }
        AppText { text: "Recent Backups"; font.weight: Font.DemiBold }
        AppText {
            objectName: "noCloudBackups"
            visible: sheet.recent.length === 0
            text: "No completed cloud backups found."
            color: Theme.textSecondary
        }
        ListView {
            visible: sheet.recent.length > 0
            Layout.fillWidth: true
            Layout.preferredHeight: 320
            clip: true
            spacing: 8
            model: sheet.recent
            delegate: BackupCard {
                required property var modelData
                required property int index
                objectName: "recentBackupCard-" + index
                width: ListView.view.width
                backup: modelData
            }
        }
    }
}
