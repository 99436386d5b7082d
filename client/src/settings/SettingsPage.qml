import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto
import Ravelto.Core

// The settings page: the updates section for now.
ScrollView {
    id: page
    objectName: "settingsPage"
    property var mainWindow: null
    contentWidth: availableWidth
    ColumnLayout {
        x: Theme.spacingXl
        y: Theme.spacingXl
        width: Math.min(page.availableWidth - 2 * Theme.spacingXl, 720)
        spacing: Theme.spacingMd
        TitleText { text: "Settings" }
        Label { text: "Updates"; font.pixelSize: Theme.fontLead; font.weight: Font.DemiBold; color: Theme.textPrimary; Layout.topMargin: Theme.spacingSm }
        DesktopUpdateSettings {
            Layout.fillWidth: true
            onFailed: (message) => { if (page.mainWindow) page.mainWindow.showMessage(message) }
        }
    }
}
