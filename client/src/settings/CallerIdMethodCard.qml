import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// One way to connect caller ID: an Android phone with the helper app, or any other adapter.
Rectangle {
    id: card
    property string setupType: "android"
    property bool actionEnabled: true
    signal setUp()
    readonly property bool phone: setupType === "android"
    implicitHeight: column.implicitHeight + 2 * Theme.spacingLg
    radius: Theme.radiusLg
    color: Theme.surface
    border.color: Theme.border
    ColumnLayout {
        id: column
        x: Theme.spacingLg; y: Theme.spacingLg
        width: card.width - 2 * Theme.spacingLg
        spacing: Theme.spacingSm
        RowLayout {
            Layout.fillWidth: true
            CallerIdIconTile { iconText: card.phone ? "\u25AF" : "\u260E" }
            Item { Layout.fillWidth: true }
            SettingsBadge { visible: card.phone; label: "Recommended" }
        }
        AppText { text: card.phone ? "Android phone" : "Other adapter"; font.weight: Font.Bold; size: Theme.fontLead }
        AppText { Layout.fillWidth: true; wrapMode: Text.Wrap; color: Theme.textSecondary; text: card.phone ? "Via Ravelto Helper. Supports WhatsApp." : "Landline box, VoIP or custom device." }
        Button {
            objectName: "setUp-" + card.setupType
            text: "Set up \u2192"
            flat: true
            enabled: card.actionEnabled
            onClicked: card.setUp()
        }
    }
}
