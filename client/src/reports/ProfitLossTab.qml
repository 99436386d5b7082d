import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The Profit & Loss tab: revenue, cost of goods, gross profit with its
// margin, operating expenses by category and the net result, without tax.
Flickable {
    id: tab
    objectName: "profitLossTab"
    property var controller
    clip: true
    contentWidth: width
    contentHeight: column.implicitHeight + 40
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { }
    Component.onCompleted: controller.watchProfitLoss()

    ColumnLayout {
        id: column
        x: 20
        y: 20
        width: tab.width - 40
        spacing: 16
        ReportRangeBar { controller: tab.controller; Layout.fillWidth: true }
        ReportLoadState {
            objectName: "profitLoad"
            Layout.fillWidth: true
            loadState: tab.controller.profitState
            errorText: tab.controller.profitError
            onRetry: tab.controller.refresh()
        }
        ReportPanel {
            objectName: "statementPanel"
            visible: tab.controller.profitState === "ready"
            Layout.preferredWidth: Math.min(720, column.width)
            Layout.alignment: Qt.AlignLeft | Qt.AlignTop
            title: "Profit & Loss"
            subtitle: "Amounts exclude tax"
            Repeater {
                model: tab.controller.statementRows
                delegate: Item {
                    id: line
                    required property var modelData
                    required property int index
                    Layout.fillWidth: true
                    implicitHeight: modelData.kind === "divider" ? 24 : (modelData.kind === "gap" ? 12 : row.implicitHeight + 8)
                    readonly property color ink: modelData.tone === "bad" ? Theme.danger
                                               : modelData.tone === "good" ? Theme.success
                                               : modelData.muted ? Theme.textSecondary : Theme.textPrimary
                    Rectangle { visible: line.modelData.kind === "divider"; anchors.verticalCenter: parent.verticalCenter; width: parent.width; height: 1; color: Theme.border }
                    RowLayout {
                        id: row
                        visible: line.modelData.kind === "row"
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.leftMargin: line.modelData.indent ? 16 : 0
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 12
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            Label {
                                objectName: "statementLabel-" + line.index
                                text: line.modelData.label || ""
                                font.pixelSize: line.modelData.emphasised ? Theme.fontSubtitle : Theme.fontBody
                                font.weight: line.modelData.emphasised ? Font.ExtraBold : Font.Medium
                                color: line.ink
                                elide: Text.ElideRight
                                Layout.fillWidth: true
                            }
                            Label { visible: (line.modelData.caption || "") !== ""; text: line.modelData.caption || ""; color: Theme.textSecondary; font.pixelSize: Theme.fontSmall; elide: Text.ElideRight; Layout.fillWidth: true }
                        }
                        Label { visible: (line.modelData.note || "") !== ""; text: line.modelData.note || ""; color: Theme.textSecondary }
                        CurrencyText {
                            objectName: "statementAmount-" + line.index
                            amount: line.modelData.amount
                            color: line.ink
                            size: line.modelData.emphasised ? Theme.fontTitle : Theme.fontBody
                        }
                    }
                }
            }
            Rectangle {
                objectName: "costNotice"
                visible: tab.controller.costNotice !== ""
                Layout.fillWidth: true
                Layout.topMargin: 16
                implicitHeight: noticeRow.implicitHeight + 20
                radius: Theme.radiusMd
                color: Theme.warningFill
                border.color: Theme.warningBorder
                RowLayout {
                    id: noticeRow
                    anchors.fill: parent
                    anchors.margins: 10
                    spacing: 8
                    Label { text: "\u25C6"; color: Theme.warningStrong; font.pixelSize: Theme.fontTitle; Layout.alignment: Qt.AlignTop }
                    Label { objectName: "costNoticeText"; text: tab.controller.costNotice; wrapMode: Text.Wrap; Layout.fillWidth: true; color: Theme.warningText }
                }
            }
        }
    }
}
