import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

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

    component DetailRow: ColumnLayout {
        property string label
        property string value
        property bool isLast: false
        spacing: 8
        Layout.fillWidth: true
        RowLayout {
            Layout.fillWidth: true
            AppText { text: label; color: Theme.textSecondary; Layout.fillWidth: true }
            AppText { text: value; font.weight: Font.Bold; horizontalAlignment: Text.AlignRight }
        }
        Rectangle { visible: !isLast; height: 1; color: Theme.border; Layout.fillWidth: true }
    }

    contentItem: ColumnLayout {
        spacing: 14
        RowLayout {
            spacing: 12
            Layout.fillWidth: true
            Rectangle {
                width: 44; height: 44; radius: 10
                color: Theme.brandTint
                AppText { anchors.centerIn: parent; text: "\u2714"; color: Theme.brand; size: 20 }
            }
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                TitleText { text: "Resume Shift"; Layout.fillWidth: true }
                AppText {
                    text: "An active shift already exists for " + dialog.staffName + "."
                    color: Theme.textSecondary
                    Layout.fillWidth: true
                }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: rows.implicitHeight + 24
            radius: 12
            border.color: Theme.border
            color: "transparent"
            ColumnLayout {
                id: rows
                anchors.fill: parent
                anchors.margins: 12
                spacing: 8
                DetailRow { label: "Staff"; value: dialog.staffName }
                DetailRow { label: "Opened"; value: dialog.openedText }
                DetailRow { label: "Opening Cash"; value: dialog.openingCashText }
                DetailRow { label: "Expected Cash"; value: dialog.expectedCashText; isLast: true }
            }
        }
        AppText {
            text: "Resume this shift to continue creating orders and taking payments."
            Layout.fillWidth: true
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Button {
                objectName: "cancelButton"
                text: "Cancel"
                flat: true
                Layout.preferredHeight: Theme.touchTarget
                onClicked: dialog.finish(false)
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
