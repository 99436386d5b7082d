import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// "Select Delivery Person" before a delivery order is saved without payment.
// Closes with {action: "save" | "print"} once a driver is chosen; "Cancel"
// closes with nothing. A failed load shows its error with Retry.
DialogFrame {
    id: dialog
    objectName: "deliveryCheckoutDialog"
    property var picker: null
    width: Math.min(500, parent ? parent.width - 32 : 500)
    contentItem: ColumnLayout {
        spacing: Theme.spacingMd
        TitleText { text: "Select Delivery Person" }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 300
            radius: Theme.radiusControl
            color: Theme.surface
            border.color: Theme.border
            clip: true
            BusyIndicator {
                objectName: "driversLoading"
                anchors.centerIn: parent
                running: dialog.picker !== null && dialog.picker.loading
                visible: running
            }
            ColumnLayout {
                anchors.centerIn: parent
                width: parent.width - 32
                visible: dialog.picker !== null && !dialog.picker.loading && dialog.picker.error !== ""
                spacing: Theme.spacingSm
                AppText {
                    objectName: "driversError"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: dialog.picker ? dialog.picker.error : ""
                    color: Theme.errorText
                }
                Button {
                    objectName: "driversRetry"
                    Layout.alignment: Qt.AlignHCenter
                    implicitHeight: Theme.touchTarget
                    text: "Retry"
                    onClicked: dialog.picker.retry()
                }
            }
            AppText {
                objectName: "driversEmpty"
                anchors.centerIn: parent
                visible: dialog.picker !== null && !dialog.picker.loading && dialog.picker.error === "" && dialog.picker.drivers.length === 0
                text: "No active drivers found"
                color: Theme.textSecondary
            }
            ListView {
                anchors.fill: parent
                anchors.margins: Theme.spacingXs
                clip: true
                visible: dialog.picker !== null && !dialog.picker.loading && dialog.picker.error === ""
                model: dialog.picker ? dialog.picker.drivers : []
                delegate: ItemDelegate {
                    id: row
                    required property var modelData
                    objectName: "driver-" + modelData.id
                    width: ListView.view.width
                    height: 56
                    onClicked: dialog.picker.choose(modelData.id)
                    background: Rectangle { radius: Theme.radiusMd; color: row.modelData.chosen ? Theme.brandTint : (row.hovered ? Theme.surfaceTinted : "transparent") }
                    contentItem: RowLayout {
                        spacing: 10
                        Rectangle {
                            Layout.preferredWidth: 36; Layout.preferredHeight: 36; radius: 18
                            color: Theme.brandTintStrong
                            Label { anchors.centerIn: parent; text: row.modelData.initials; textFormat: Text.PlainText; color: Theme.brand; font.bold: true }
                        }
                        Label { Layout.fillWidth: true; text: row.modelData.name; textFormat: Text.PlainText; elide: Text.ElideRight; font.bold: true; font.pixelSize: Theme.fontBody; color: Theme.textPrimary }
                        Label { visible: row.modelData.chosen; text: "\u2713"; color: Theme.brand; font.pixelSize: Theme.fontTitle; font.bold: true }
                    }
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spacingSm
            CancelButton { objectName: "driverCancel"; onTriggered: dialog.finish(undefined) }
            Item { Layout.fillWidth: true }
            GlossyButton {
                objectName: "driverPrintSave"
                variant: "outline"
                backgroundColor: Theme.surface
                foregroundColor: Theme.brand
                nominalHeight: 50
                label: "Print & Save"
                enabled: dialog.picker !== null && dialog.picker.hasChoice
                onTriggered: dialog.finish({ action: "print" })
            }
            GlossyButton {
                objectName: "driverSave"
                nominalHeight: 50
                label: "Save Order"
                enabled: dialog.picker !== null && dialog.picker.hasChoice
                onTriggered: dialog.finish({ action: "save" })
            }
        }
    }
}
