import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The table card (when seated), the customer card and the activity card.
ColumnLayout {
    id: panel
    property var view: ({})
    spacing: 16

    OrderCard {
        visible: (panel.view.tableLabel || "") !== ""
        Layout.fillWidth: true
        title: panel.view.tableTerm || "Table"
        RowLayout {
            spacing: 12
            Rectangle {
                Layout.preferredWidth: 48; Layout.preferredHeight: 48; radius: 12; color: Qt.rgba(0.05, 0.4, 0.27, 0.08)
                Label { anchors.centerIn: parent; width: 40; horizontalAlignment: Text.AlignHCenter; fontSizeMode: Text.Fit; text: panel.view.tableLabel || ""; textFormat: Text.PlainText; color: "#0D6646"; font.bold: true; font.pixelSize: 18 }
            }
            ColumnLayout {
                spacing: 0
                AppText { text: (panel.view.tableTerm || "") + " " + (panel.view.tableLabel || ""); font.weight: Font.DemiBold }
                AppText { text: panel.view.tableSeated || ""; color: "#757575"; size: 13 }
            }
        }
    }

    OrderCard {
        Layout.fillWidth: true
        title: "Customer"
        RowLayout {
            spacing: 12
            Rectangle {
                Layout.preferredWidth: 44; Layout.preferredHeight: 44; radius: 22; color: Qt.rgba(0.05, 0.4, 0.27, 0.08)
                Label { anchors.centerIn: parent; text: (panel.view.customerInitial || "") !== "" ? panel.view.customerInitial : "\u263A"; textFormat: Text.PlainText; color: "#0D6646"; font.bold: true; font.pixelSize: 18 }
            }
            AppText { objectName: "customerName"; Layout.fillWidth: true; text: panel.view.customerName || ""; font.weight: Font.DemiBold }
        }
        Repeater {
            model: panel.view.customerInfo || []
            delegate: ColumnLayout {
                required property var modelData
                Layout.fillWidth: true
                spacing: 0
                AppText { text: modelData.label; color: "#757575"; size: 12 }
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
                            color: modelData.tone === "good" ? "#0D6646" : modelData.tone === "bad" ? "#D32F2F" : "#BDBDBD" }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    AppText { objectName: "activity-" + index; Layout.fillWidth: true; text: modelData.title }
                    AppText { visible: modelData.detail !== ""; Layout.fillWidth: true; text: modelData.detail; color: "#757575"; size: 12 }
                }
                AppText { Layout.alignment: Qt.AlignTop; text: modelData.time; color: "#757575"; size: 12; wrapMode: Text.NoWrap }
            }
        }
    }
}
