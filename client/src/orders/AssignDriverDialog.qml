import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// Picks the driver of one delivery order on the pickup and delivery board,
// from the board's delivery staff with the deliveries each has on the way.
// Closes with the chosen driver's id; "Cancel" closes with nothing.
DialogFrame {
    id: dialog
    objectName: "assignDriverDialog"
    // [{id, name, initials, load, chosen}]
    property var drivers: []
    property string number: ""
    property bool loading: false
    property string error: ""
    width: Math.min(480, parent ? parent.width - 32 : 480)
    contentItem: ColumnLayout {
        spacing: Theme.spacingMd
        RowLayout {
            Layout.fillWidth: true
            TitleText { Layout.fillWidth: true; text: "Select Delivery Person" }
            AppText { objectName: "assignDriverNumber"; text: dialog.number; color: Theme.textSecondary; wrapMode: Text.NoWrap }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(320, Math.max(120, list.contentHeight + 8))
            radius: Theme.radiusControl
            color: Theme.surface
            border.color: Theme.border
            clip: true
            BusyIndicator {
                anchors.centerIn: parent
                running: dialog.loading && dialog.drivers.length === 0
                visible: running
            }
            AppText {
                objectName: "assignDriverEmpty"
                anchors.centerIn: parent
                width: parent.width - 32
                horizontalAlignment: Text.AlignHCenter
                visible: !dialog.loading && dialog.drivers.length === 0
                text: dialog.error !== "" ? "Could not load drivers. " + dialog.error : "No active drivers found"
                color: dialog.error !== "" ? Theme.errorText : Theme.textSecondary
            }
            ListView {
                id: list
                anchors.fill: parent
                anchors.margins: Theme.spacingXs
                clip: true
                model: dialog.drivers
                delegate: ItemDelegate {
                    id: row
                    required property var modelData
                    objectName: "assignDriver-" + modelData.id
                    width: ListView.view.width
                    height: 56
                    onClicked: dialog.finish(modelData.id)
                    background: Rectangle { radius: Theme.radiusMd; color: row.modelData.chosen ? Theme.brandTint : (row.hovered ? Theme.surfaceTinted : "transparent") }
                    contentItem: RowLayout {
                        spacing: 10
                        Rectangle {
                            Layout.preferredWidth: 36; Layout.preferredHeight: 36; radius: 18
                            color: Theme.brandTintStrong
                            Label { anchors.centerIn: parent; text: row.modelData.initials; textFormat: Text.PlainText; color: Theme.brand; font.bold: true }
                        }
                        Label { Layout.fillWidth: true; text: row.modelData.name; textFormat: Text.PlainText; elide: Text.ElideRight; font.bold: true; font.pixelSize: Theme.fontBody; color: Theme.textPrimary }
                        Label { text: row.modelData.load; textFormat: Text.PlainText; font.pixelSize: Theme.fontLabel; color: Theme.textSecondary }
                        Label { visible: row.modelData.chosen; text: "\u2713"; color: Theme.brand; font.pixelSize: Theme.fontTitle; font.bold: true }
                    }
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            CancelButton { objectName: "assignDriverCancel"; onTriggered: dialog.finish(undefined) }
        }
    }
}
