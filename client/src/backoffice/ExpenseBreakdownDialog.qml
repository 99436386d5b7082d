import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The expense report's breakdown: by flow, category, staff and shift, the
// first five buckets of each in the server's order (largest first).
DialogFrame {
    id: dialog
    objectName: "expenseBreakdownDialog"
    property var sections: []
    width: Math.min(760, parent ? parent.width - 32 : 760)
    height: Math.min(640, implicitHeight, parent ? parent.height - 32 : 640)

    contentItem: ColumnLayout {
        spacing: Theme.spacingMd
        RowLayout {
            Layout.fillWidth: true
            TitleText { text: "Expense breakdown"; Layout.fillWidth: true }
            ToolButton {
                objectName: "closeExpenseBreakdown"
                text: "\u2715"
                ToolTip.visible: hovered
                ToolTip.text: "Close"
                onClicked: dialog.finish(undefined)
            }
        }
        ScrollView {
            id: scroll
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: grid.implicitHeight
            contentWidth: availableWidth
            GridLayout {
                id: grid
                width: scroll.availableWidth
                columns: width >= 520 ? 2 : 1
                columnSpacing: Theme.spacingMd
                rowSpacing: Theme.spacingMd
                Repeater {
                    model: dialog.sections
                    delegate: Rectangle {
                        id: section
                        required property var modelData
                        required property int index
                        objectName: "breakdownSection-" + index
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignTop
                        implicitHeight: body.implicitHeight + 24
                        radius: Theme.radius
                        border.color: Theme.border
                        ColumnLayout {
                            id: body
                            x: 12; y: 12
                            width: parent.width - 24
                            spacing: Theme.spacingSm
                            AppText { text: section.modelData.title; font.weight: Font.DemiBold }
                            AppText {
                                objectName: "breakdownNoData-" + section.index
                                visible: section.modelData.buckets.length === 0
                                text: "No data"
                                color: Theme.textSecondary
                            }
                            Repeater {
                                model: section.modelData.buckets
                                delegate: RowLayout {
                                    required property var modelData
                                    required property int index
                                    Layout.fillWidth: true
                                    AppText {
                                        objectName: "breakdownLabel-" + section.index + "-" + index
                                        Layout.fillWidth: true
                                        text: modelData.label
                                        elide: Text.ElideRight
                                        ToolTip.visible: labelArea.hovered
                                        ToolTip.text: modelData.label
                                        HoverHandler { id: labelArea }
                                    }
                                    CurrencyText { amount: modelData.amount; size: Theme.fontBody }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
