import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto
import Ravelto.Core

// The "POS Configs" tab: the page this terminal opens on after sign-in.
ColumnLayout {
    id: tab
    objectName: "posConfigSettings"
    spacing: Theme.spacingLg
    StartScreenSettingsController { id: ctl; services: Services }
    SettingsCard {
        Layout.fillWidth: true
        ColumnLayout {
            width: parent.width
            spacing: Theme.spacingSm
            SettingsSectionLabel { text: "Startup" }
            AppText { text: "First screen"; size: Theme.fontLead; font.weight: Font.Bold }
            AppText { text: "The screen this device opens on after login"; color: Theme.textSecondary }
            Rectangle {
                Layout.topMargin: Theme.spacingSm
                Layout.preferredWidth: startRow.implicitWidth + 8
                Layout.preferredHeight: 52
                radius: Theme.radius
                color: Theme.surfaceSunken
                Row {
                    id: startRow
                    anchors.centerIn: parent
                    spacing: 4
                    Repeater {
                        model: [{ value: "billing", label: "Billing", icon: "\u25A6" },
                                { value: "orders", label: "Orders", icon: "\u2611" },
                                { value: "tables", label: "Tables", icon: "\u2637" }]
                        delegate: SettingsChoiceTile {
                            required property var modelData
                            objectName: "startScreen-" + modelData.value
                            label: modelData.label
                            iconText: modelData.icon
                            bold: true
                            selected: ctl.startScreen === modelData.value
                            onClicked: ctl.choose(modelData.value)
                        }
                    }
                }
            }
        }
    }
}
