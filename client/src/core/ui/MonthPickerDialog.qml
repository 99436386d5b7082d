import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// Picks a month between two dates; closes with the first day of the chosen
// month ("yyyy-MM-dd"), or with nothing when cancelled.
DialogFrame {
    id: dialog
    objectName: "monthPicker"
    property string firstDate
    property string lastDate
    property string initialDate
    width: 320
    MonthPickerState {
        id: months
        firstDate: dialog.firstDate
        lastDate: dialog.lastDate
        initialDate: dialog.initialDate
    }
    contentItem: ColumnLayout {
        spacing: Theme.spacingSm
        RowLayout {
            Layout.fillWidth: true
            ToolButton {
                objectName: "monthPickerPrevious"
                text: "\u2039"
                font.pixelSize: Theme.fontTitleLarge
                enabled: months.canGoBack
                onClicked: months.changeYear(-1)
            }
            Label {
                objectName: "monthPickerYear"
                text: months.shownYear
                font.bold: true
                font.pixelSize: Theme.fontSubtitle
                color: Theme.textPrimary
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "monthPickerNext"
                text: "\u203A"
                font.pixelSize: Theme.fontTitleLarge
                enabled: months.canGoForward
                onClicked: months.changeYear(1)
            }
        }
        Rectangle { implicitHeight: 1; color: Theme.divider; Layout.fillWidth: true }
        GridLayout {
            columns: 4
            rowSpacing: Theme.spacingSm
            columnSpacing: Theme.spacingSm
            Layout.fillWidth: true
            Repeater {
                model: 12
                delegate: AbstractButton {
                    id: cell
                    required property int index
                    readonly property int month: index + 1
                    readonly property int look: { months.shownYear; return months.cellState(month) }
                    objectName: "monthCell-" + month
                    text: months.monthName(month)
                    enabled: look !== MonthPickerState.Disabled
                    Layout.fillWidth: true
                    implicitHeight: Theme.touchTarget
                    background: Rectangle {
                        radius: Theme.radiusMd
                        color: cell.look === MonthPickerState.Selected ? Theme.brand : Theme.surface
                        border.color: cell.look === MonthPickerState.Selected ? Theme.brand
                                    : cell.look === MonthPickerState.Disabled ? Theme.divider : Theme.border
                    }
                    contentItem: Label {
                        text: cell.text
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font.pixelSize: Theme.fontBody
                        font.weight: cell.look === MonthPickerState.Selected ? Font.DemiBold : Font.Normal
                        color: cell.look === MonthPickerState.Selected ? Theme.onBrand
                             : cell.look === MonthPickerState.Disabled ? Theme.textDisabled : Theme.textPrimary
                    }
                    onClicked: dialog.finish(months.chosen(month))
                }
            }
        }
        CancelButton {
            objectName: "monthPickerCancel"
            Layout.alignment: Qt.AlignRight
            onTriggered: dialog.finish(undefined)
        }
    }
}
