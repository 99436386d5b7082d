import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto
import Ravelto.Core

// A row of a kitchen list: icon, title, optional subtitle, optional badge and
// the row's actions at the right.
Rectangle {
    id: item
    property string icon: ""
    property string title: ""
    property string subtitle: ""
    property int subtitleLines: 0
    property string badge: ""
    property string tone: "muted"
    default property alias actions: actionRow.data
    implicitHeight: row.implicitHeight + 2 * Theme.spacingMd
    radius: Theme.radius
    color: Theme.surfaceTinted
    border.color: Theme.divider
    RowLayout {
        id: row
        x: Theme.spacingMd
        width: item.width - 2 * Theme.spacingMd
        anchors.verticalCenter: parent.verticalCenter
        spacing: Theme.spacingMd
        AppText { text: item.icon; size: Theme.fontLead; color: Theme.textSecondary }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            AppText { Layout.fillWidth: true; text: item.title; textFormat: Text.PlainText; font.weight: Font.DemiBold; elide: Text.ElideRight; maximumLineCount: 1 }
            AppText {
                Layout.fillWidth: true
                visible: item.subtitle.length > 0
                text: item.subtitle
                textFormat: Text.PlainText
                color: Theme.textSecondary
                size: Theme.fontSmall
                wrapMode: Text.Wrap
                elide: item.subtitleLines > 0 ? Text.ElideRight : Text.ElideNone
                maximumLineCount: item.subtitleLines > 0 ? item.subtitleLines : 1000
            }
        }
        SettingsBadge { visible: item.badge.length > 0; label: item.badge; warning: item.tone === "warning"; muted: item.tone === "muted" }
        Row { id: actionRow; spacing: Theme.spacingXs }
    }
}
