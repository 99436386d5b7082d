import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// Picks a month between two dates; closes with the first day of the chosen month.
DialogFrame {
    id: dialog
    property date firstDate
    property date lastDate
    property date initialDate
    property int shownYear: initialDate.getFullYear()
    width: 320
    function changeYear(delta) {
        shownYear = Math.max(firstDate.getFullYear(), Math.min(lastDate.getFullYear(), shownYear + delta))
    }
    contentItem: ColumnLayout {
        RowLayout {
            ToolButton { text: "\u2039"; enabled: dialog.firstDate.getFullYear() < dialog.shownYear; onClicked: dialog.changeYear(-1) }
            Label { text: dialog.shownYear; font.bold: true; horizontalAlignment: Text.AlignHCenter; Layout.fillWidth: true }
            ToolButton { text: "\u203A"; enabled: dialog.shownYear < dialog.lastDate.getFullYear(); onClicked: dialog.changeYear(1) }
        }
        Rectangle { height: 1; color: Theme.border; Layout.fillWidth: true }
        GridLayout {
            columns: 4
            Layout.fillWidth: true
            Repeater {
                model: 12
                delegate: Button {
                    readonly property int month: index + 1
                    readonly property int cellState: Helpers.monthCellState(dialog.shownYear, month, dialog.firstDate, dialog.lastDate, dialog.initialDate)
                    text: Helpers.shortMonthName(month)
                    enabled: cellState !== 2
                    highlighted: cellState === 1
                    Layout.fillWidth: true
                    onClicked: dialog.finish(new Date(dialog.shownYear, month - 1, 1))
                }
            }
        }
        Button { text: "Cancel"; flat: true; Layout.alignment: Qt.AlignRight; onClicked: dialog.finish(undefined) }
    }
}
