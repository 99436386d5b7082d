import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// Offers to take over the staff member's shift that is already open; closes
// with true ("Resume Shift") or false ("Cancel"). The texts come formatted.
DialogFrame {
    id: dialog
    objectName: "resumeShiftDialog"
    property string staffName: ""
    property string openedText: ""
    property string openingCashText: ""
    property string expectedCashText: ""
    width: Math.min(460, parent ? parent.width - 32 : 460)
    closePolicy: Popup.CloseOnEscape
    result: false

    // A label and its value on one line; a value too long for the line wraps
    // under itself instead of running over the label.
    component DetailRow: Item {
        property string label
        property string value
        property bool isLast: false
        Layout.fillWidth: true
        implicitHeight: Math.max(40, valueText.implicitHeight + 16)
        AppText {
            id: labelText
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: label
            color: Theme.textSecondary
            wrapMode: Text.NoWrap
        }
        AppText {
            id: valueText
            anchors.left: labelText.right
            anchors.leftMargin: Theme.spacingLg
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: value
            font.weight: Font.Bold
            horizontalAlignment: Text.AlignRight
        }
        Rectangle {
            visible: !isLast
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: Theme.border
        }
    }

    contentItem: ColumnLayout {
        spacing: 14
        RowLayout {
            spacing: Theme.spacingMd
            Layout.fillWidth: true
            Rectangle {
                width: 44; height: 44; radius: Theme.radiusControl
                color: Theme.brandTint
                AppText { anchors.centerIn: parent; text: "\u2714"; color: Theme.brand; size: Theme.fontTitleLarge }
            }
            ColumnLayout {
                spacing: Theme.spacingXxs
                Layout.fillWidth: true
                TitleText { text: "Resume Shift"; Layout.fillWidth: true; Layout.preferredWidth: 1 }
                AppText {
                    text: "An active shift already exists for " + dialog.staffName + "."
                    color: Theme.textSecondary
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: rows.implicitHeight + 2 * rows.margin
            radius: Theme.radius
            border.color: Theme.border
            color: "transparent"
            ColumnLayout {
                id: rows
                readonly property int margin: 12
                x: margin
                y: margin
                width: parent.width - 2 * margin
                spacing: 0
                DetailRow { label: "Staff"; value: dialog.staffName }
                DetailRow { label: "Opened"; value: dialog.openedText }
                DetailRow { label: "Opening Cash"; value: dialog.openingCashText }
                DetailRow { label: "Expected Cash"; value: dialog.expectedCashText; isLast: true }
            }
        }
        AppText {
            text: "Resume this shift to continue creating orders and taking payments."
            Layout.fillWidth: true
            Layout.preferredWidth: 1
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spacingMd
            CancelButton {
                objectName: "cancelButton"
                onTriggered: dialog.finish(false)
            }
            Item { Layout.fillWidth: true }
            PrimaryButton {
                objectName: "resumeShiftButton"
                label: "Resume Shift"
                iconText: "\u25B6"
                nominalHeight: 52
                onTriggered: dialog.finish(true)
            }
        }
    }
}
