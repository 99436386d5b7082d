import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// Waits for a real call from one caller-ID source and shows who called.
DialogFrame {
    id: dialog
    property var controller: null
    readonly property var c: controller
    width: Math.min(440, parent ? parent.width - 32 : 440)
    padding: Theme.spacingXl
    contentItem: ColumnLayout {
        spacing: Theme.spacingLg
        RowLayout {
            Layout.fillWidth: true
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                AppText { text: "Test call"; size: Theme.fontTitle; font.weight: Font.Bold }
                AppText { Layout.fillWidth: true; text: dialog.c.sourceName; textFormat: Text.PlainText; elide: Text.ElideRight; color: Theme.textSecondary }
            }
            ToolButton { objectName: "testCallClose"; text: "\u2715"; ToolTip.visible: hovered; ToolTip.text: "Close"; Accessible.name: "Close"; onClicked: dialog.finish(undefined) }
        }
        Rectangle {

            Layout.fillWidth: true
            implicitHeight: panel.implicitHeight + 2 * Theme.spacingLg
            radius: Theme.radiusLg
            color: dialog.c.state === "error" ? Theme.warningFill : Theme.successFill
            Behavior on color { ColorAnimation { duration: 220 } }
            ColumnLayout {
                id: panel
                x: Theme.spacingLg; y: Theme.spacingLg
                width: parent.width - 2 * Theme.spacingLg
                spacing: Theme.spacingSm
                Rectangle {
                    Layout.alignment: Qt.AlignHCenter
                    width: 48; height: 48; radius: 24
                    color: dialog.c.state === "done" ? Theme.success : Theme.surface
                    AppText {
                        anchors.centerIn: parent
                        text: dialog.c.state === "done" ? "\u2713" : (dialog.c.state === "error" ? "\u2205" : "\u260E")
                        color: dialog.c.state === "done" ? Theme.onBrand : (dialog.c.state === "error" ? Theme.warningStrong : Theme.success)
                        size: Theme.fontTitle
                    }
                }
                AppText { objectName: "testCallMain"; Layout.fillWidth: true; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap; text: dialog.c.mainLine; textFormat: Text.PlainText; font.weight: Font.Bold; size: Theme.fontLead }
                AppText { objectName: "testCallNumber"; visible: text.length > 0; Layout.fillWidth: true; horizontalAlignment: Text.AlignHCenter; text: dialog.c.numberLine; textFormat: Text.PlainText; color: Theme.textSecondary }
                AppText {
                    objectName: "testCallStatus"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: (dialog.c.state === "waiting" ? "\u25CF " : "") + dialog.c.statusLine
                    color: dialog.c.state === "done" ? Theme.success : (dialog.c.state === "error" ? Theme.warningText : Theme.textSecondary)
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: dialog.c.statusLine
                }
            }
        }
        AppText {
            objectName: "testCallTip"
            visible: dialog.c.state !== "done" && dialog.c.phone
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            color: Theme.textSecondary
            text: "\u2600 In Ravelto Helper, turn on Forward incoming calls and allow Caller ID access."
        }
        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            GlossyButton { objectName: "testCallDone"; visible: dialog.c.state === "done"; label: "Done"; nominalHeight: 44; onTriggered: dialog.finish(true) }
            Button { objectName: "testCallCancel"; visible: dialog.c.state !== "done"; text: "Cancel test"; onClicked: dialog.finish(undefined) }
        }
    }
}
