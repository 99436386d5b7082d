import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The table card (when seated), the customer card and the activity card.
ColumnLayout {
    id: panel
    property var view: ({})
    spacing: Theme.spacingLg

    OrderCard {
        visible: (panel.view.tableLabel || "") !== ""
        Layout.fillWidth: true
        title: panel.view.tableTerm || "Table"
        RowLayout {
            spacing: Theme.spacingMd
            Rectangle {
                Layout.preferredWidth: 48; Layout.preferredHeight: Theme.touchTarget; radius: Theme.radius; color: Theme.brandWash
                Label { anchors.centerIn: parent; width: 40; horizontalAlignment: Text.AlignHCenter; fontSizeMode: Text.Fit; text: panel.view.tableLabel || ""; textFormat: Text.PlainText; color: Theme.brand; font.bold: true; font.pixelSize: Theme.fontTitle }
            }
            ColumnLayout {
                spacing: 0
                AppText { text: (panel.view.tableTerm || "") + " " + (panel.view.tableLabel || ""); font.weight: Font.DemiBold }
                AppText { text: panel.view.tableSeated || ""; color: Theme.textMuted; size: Theme.fontLabel }
            }
        }
    }

    OrderCard {
        Layout.fillWidth: true
        title: "Customer"
        RowLayout {
            spacing: Theme.spacingMd
            Rectangle {
                Layout.preferredWidth: 44; Layout.preferredHeight: 44; radius: 22; color: Theme.brandWash
                Label { anchors.centerIn: parent; text: (panel.view.customerInitial || "") !== "" ? panel.view.customerInitial : "\u263A"; textFormat: Text.PlainText; color: Theme.brand; font.bold: true; font.pixelSize: Theme.fontTitle }
            }
            AppText { objectName: "customerName"; Layout.fillWidth: true; text: panel.view.customerName || ""; font.weight: Font.DemiBold }
        }
        Repeater {
            model: panel.view.customerInfo || []
            delegate: ColumnLayout {
                required property var modelData
                Layout.fillWidth: true
                spacing: 0
                AppText { text: modelData.label; color: Theme.textMuted; size: Theme.fontSmall }
                AppText { text: modelData.value; Layout.fillWidth: true }
            }
        }
    }

    OrderCard {
        Layout.fillWidth: true
        title: "Activity"
        Repeater {
            model: panel.view.activity || []
            delegate: RowLayout {
                required property var modelData
                required property int index
                Layout.fillWidth: true
                spacing: 10
                Rectangle { Layout.alignment: Qt.AlignTop; Layout.topMargin: 5; width: 10; height: 10; radius: 5
                            color: modelData.tone === "good" ? Theme.brand : modelData.tone === "bad" ? Theme.danger : Theme.borderStrong }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    AppText { objectName: "activity-" + index; Layout.fillWidth: true; text: modelData.title }
                    AppText { visible: modelData.detail !== ""; Layout.fillWidth: true; text: modelData.detail; color: Theme.textMuted; size: Theme.fontSmall }
                }
                AppText { Layout.alignment: Qt.AlignTop; text: modelData.time; color: Theme.textMuted; size: Theme.fontSmall; wrapMode: Text.NoWrap }
            }
        }
    }
}
