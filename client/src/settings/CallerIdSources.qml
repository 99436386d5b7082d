import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto
import Ravelto.Core

// The caller-ID sources: the shop's phones and adapters with their online
// state, set-up, test call, token replacement and removal, the WhatsApp
// alerts the phones relay, and this terminal's two call preferences.
Item {
    id: page
    objectName: "callerIdSources"
    implicitHeight: column.implicitHeight + 2 * Theme.spacingXl
    implicitWidth: 900

    CallerIdSourcesController {
        id: ctl
        services: Services
        pageVisible: page.visible
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth
        contentHeight: column.implicitHeight + 2 * Theme.spacingXl
        clip: true
        ColumnLayout {
            id: column
            x: Theme.spacingXl; y: Theme.spacingXl
            width: scroller.availableWidth - 2 * Theme.spacingXl
            spacing: Theme.spacingLg

            RowLayout {
                Layout.fillWidth: true
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    TitleText { Layout.fillWidth: true; text: "Caller ID" }
                    AppText { Layout.fillWidth: true; text: "See who\u2019s calling before you answer."; color: Theme.textSecondary }
                }
                GlossyButton {
                    objectName: "addCallerIdSource"
                    visible: ctl.hasActive
                    iconText: "+"
                    label: "Add Source"
                    nominalHeight: 46
                    enabled: !ctl.loading
                    onTriggered: ctl.setup("")
                }
            }
            ProgressBar {
                Layout.fillWidth: true
                visible: ctl.loading
                indeterminate: true
                Accessible.name: "Updating sources"
            }
            RowLayout {
                Layout.fillWidth: true
                visible: ctl.error.length > 0
                AppText { objectName: "callerIdError"; Layout.fillWidth: true; wrapMode: Text.Wrap; text: ctl.error; textFormat: Text.PlainText; color: Theme.error; Accessible.role: Accessible.AlertMessage; Accessible.name: text }
                Button { objectName: "callerIdRetry"; text: "Try again"; flat: true; onClicked: ctl.reload() }
            }

            // ---- introduction, with no active source ----
            SettingsCard {
                objectName: "callerIdIntro"
                Layout.fillWidth: true
                visible: !ctl.hasActive
                ColumnLayout {
                    width: parent.width
                    spacing: Theme.spacingLg
                    GridLayout {
                        Layout.fillWidth: true
                        // The card's width decides: the tiles alone would keep the grid at its narrowest.
                        columns: parent.width >= 720 ? 3 : 1
                        columnSpacing: Theme.spacingLg
                        Repeater {
                            model: [{ icon: "\u221E", title: "Connect a phone", line: "One-time setup" },
                                    { icon: "\u260E", title: "See the caller", line: "Name and phone number" },
                                    { icon: "\u26A1", title: "Start the order", line: "One tap" }]
                            delegate: RowLayout {
                                required property var modelData
                                Layout.fillWidth: true
                                spacing: Theme.spacingMd
                                CallerIdIconTile { iconText: modelData.icon }
                                ColumnLayout {
                                    spacing: 0
                                    AppText { text: modelData.title; font.weight: Font.Bold }
                                    AppText { text: modelData.line; color: Theme.textSecondary }
                                }
                            }
                        }
                    }
                    Rectangle { Layout.fillWidth: true; height: 1; color: Theme.divider }
                    SettingsSectionLabel { text: "Connect"; upperCase: false }
                    GridLayout {
                        Layout.fillWidth: true
                        columns: parent.width >= 680 ? 2 : 1
                        columnSpacing: Theme.spacingLg
                        rowSpacing: Theme.spacingLg
                        CallerIdMethodCard { Layout.fillWidth: true; setupType: "android"; actionEnabled: !ctl.loading; onSetUp: ctl.setup("android") }
                        CallerIdMethodCard { Layout.fillWidth: true; setupType: "adapter"; actionEnabled: !ctl.loading; onSetUp: ctl.setup("adapter") }
                    }
                }
            }

            // ---- sources area ----
            GridLayout {
                id: area
                Layout.fillWidth: true
                visible: ctl.hasActive
                columns: width >= 1120 ? 2 : 1
                columnSpacing: Theme.spacingLg
                rowSpacing: Theme.spacingLg
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    spacing: Theme.spacingLg
                    SettingsCard {
                        Layout.fillWidth: true
                        ColumnLayout {
                            id: gridCard
                            width: parent.width
                            spacing: Theme.spacingMd
                            readonly property int columns: width >= 820 ? 3 : (width >= 530 ? 2 : 1)
                            RowLayout {
                                Layout.fillWidth: true
                                AppText { text: "Sources"; size: Theme.fontLead; font.weight: Font.Bold; Layout.fillWidth: true }
                                AppText { objectName: "callerIdSummary"; text: ctl.summary; color: Theme.textSecondary }
                            }
                            Flow {
                                Layout.fillWidth: true
                                spacing: 16
                                Repeater {
                                    model: ctl.sources
                                    delegate: Rectangle {
                                        id: sourceCard
                                        required property var modelData
                                        required property int index
                                        objectName: "callerIdSource-" + index
                                        width: (gridCard.width - (gridCard.columns - 1) * 16) / gridCard.columns
                                        height: sourceColumn.implicitHeight + 2 * Theme.spacingMd
                                        radius: Theme.radius
                                        color: Theme.surface
                                        border.color: Theme.border
                                        ColumnLayout {
                                            id: sourceColumn
                                            x: Theme.spacingMd; y: Theme.spacingMd
                                            width: sourceCard.width - 2 * Theme.spacingMd
                                            spacing: Theme.spacingXs
                                            RowLayout {
                                                Layout.fillWidth: true
                                                CallerIdIconTile {
                                                    iconText: sourceCard.modelData.phone ? "\u25AF" : "\u260E"
                                                    Rectangle {
                                                        objectName: "callerIdOnlineDot-" + sourceCard.index
                                                        visible: sourceCard.modelData.phone
                                                        property bool online: sourceCard.modelData.online
                                                        width: 10; height: 10; radius: 5
                                                        anchors.right: parent.right; anchors.bottom: parent.bottom
                                                        color: online ? Theme.success : Theme.textMuted
                                                        border.color: Theme.surface
                                                    }
                                                }
                                                Item { Layout.fillWidth: true }
                                                ToolButton {
                                                    objectName: "callerIdSourceMenu-" + sourceCard.index
                                                    text: "\u22EE"
                                                    enabled: !ctl.loading
                                                    ToolTip.visible: hovered
                                                    ToolTip.text: "Manage " + sourceCard.modelData.name
                                                    Accessible.name: "Manage " + sourceCard.modelData.name
                                                    onClicked: menu.open()
                                                    AppMenu {
                                                        id: menu
                                                        onAboutToShow: parent.ToolTip.hide()  // the opener's tip would stay, or open after its delay, over the menu
                                                        MenuItem { objectName: "callerIdTest-" + sourceCard.index; text: "\u260E  Test call"; onTriggered: ctl.testCall(sourceCard.index) }
                                                        MenuItem { objectName: "callerIdReplace-" + sourceCard.index; text: "\u26BF  Replace token"; onTriggered: ctl.manage(sourceCard.index, "replace") }
                                                        MenuSeparator {}
                                                        MenuItem {
                                                            id: deleteEntry
                                                            objectName: "callerIdDelete-" + sourceCard.index
                                                            text: "\u2715  Delete"
                                                            onTriggered: ctl.manage(sourceCard.index, "delete")
                                                            contentItem: Label { text: deleteEntry.text; color: Theme.error; leftPadding: 12 }
                                                        }
                                                    }
                                                }
                                            }
                                            AppText { objectName: "callerIdSourceName-" + sourceCard.index; Layout.fillWidth: true; text: sourceCard.modelData.name; textFormat: Text.PlainText; font.weight: Font.Bold; maximumLineCount: 2; wrapMode: Text.Wrap; elide: Text.ElideRight }
                                            AppText { objectName: "callerIdSourceStatus-" + sourceCard.index; Layout.fillWidth: true; text: sourceCard.modelData.status; size: Theme.fontSmall; color: sourceCard.modelData.phone && sourceCard.modelData.online ? Theme.success : Theme.textSecondary }
                                            SettingsBadge { label: sourceCard.modelData.badge; iconText: sourceCard.modelData.whatsapp ? "\u2709" : "\u260E" }
                                        }
                                    }
                                }
                            }
                        }
                    }
                    SettingsCard {
                        objectName: "callerIdAlerts"
                        Layout.fillWidth: true
                        visible: ctl.showAlerts
                        ColumnLayout {
                            width: parent.width
                            spacing: Theme.spacingSm
                            RowLayout {
                                Layout.fillWidth: true
                                AppText { text: "WhatsApp alerts"; size: Theme.fontLead; font.weight: Font.Bold; Layout.fillWidth: true }
                                Button { objectName: "refreshAlerts"; text: "\u21BB Refresh alerts"; flat: true; enabled: !ctl.loading; onClicked: ctl.reload() }
                            }
                            AppText { text: "Latest messages from your connected phones."; color: Theme.textSecondary }
                            AppText { visible: ctl.messages.length === 0; text: "New WhatsApp alerts will appear here."; color: Theme.textSecondary }
                            Repeater {
                                model: ctl.messages
                                delegate: RowLayout {
                                    required property var modelData
                                    Layout.fillWidth: true
                                    spacing: Theme.spacingMd
                                    AppText { text: "\u2709" }
                                    ColumnLayout {
                                        Layout.fillWidth: true
                                        spacing: 0
                                        AppText { text: modelData.title; textFormat: Text.PlainText; font.weight: Font.DemiBold; Layout.fillWidth: true; elide: Text.ElideRight }
                                        AppText { text: modelData.subtitle; textFormat: Text.PlainText; color: Theme.textSecondary; Layout.fillWidth: true; wrapMode: Text.Wrap }
                                    }
                                }
                            }
                        }
                    }
                }
                SettingsCard {
                    Layout.fillWidth: area.columns === 1
                    Layout.preferredWidth: area.columns === 2 ? 320 : -1
                    Layout.alignment: Qt.AlignTop
                    ColumnLayout {
                        width: parent.width
                        spacing: Theme.spacingSm
                        AppText { text: "When a call comes in"; size: Theme.fontLead; font.weight: Font.Bold }
                        RowLayout {
                            Layout.fillWidth: true
                            AppText { Layout.fillWidth: true; wrapMode: Text.Wrap; text: "Auto-start delivery order on answer" }
                            Switch { objectName: "autoStartOnAnswer"; checked: ctl.autoStartOnAnswer; onToggled: ctl.setPreference("autoStartOnAnswer", checked) }
                        }
                        AppText { Layout.fillWidth: true; wrapMode: Text.Wrap; color: Theme.textSecondary; size: Theme.fontSmall; text: "Select a recognized caller after answering. Only on an empty bill." }
                        RowLayout {
                            Layout.fillWidth: true
                            AppText { Layout.fillWidth: true; text: "Ring sound" }
                            Switch { objectName: "ringSound"; checked: ctl.ringSound; onToggled: ctl.setPreference("ringSound", checked) }
                        }
                    }
                }
            }
        }
    }
}
