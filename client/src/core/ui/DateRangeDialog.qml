import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// Picks a range of days between two dates: a tap picks the first day, a
// second tap the last; or, with `singleDay`, the one day a tap picks (start
// and end alike). Closes with { start, end } ("yyyy-MM-dd"), or with nothing
// when cancelled. Centred, at most 420 by 600.
DialogFrame {
    id: dialog
    objectName: "dateRangeDialog"
    property string firstDate
    property string lastDate
    property string initialStart
    property string initialEnd
    property string helpText: "Select range"
    property bool singleDay: false
    width: Math.min(420, parent ? parent.width - 2 * Theme.spacingLg : 420)
    height: Math.min(600, implicitHeight, parent ? parent.height - 2 * Theme.spacingLg : 600)
    DateRangeState {
        id: range
        firstDate: dialog.firstDate
        lastDate: dialog.lastDate
        start: dialog.initialStart
        end: dialog.initialEnd
        singleDay: dialog.singleDay
    }
    contentItem: ColumnLayout {
        spacing: Theme.spacingSm
        Label {
            text: dialog.helpText
            font.pixelSize: Theme.fontLabel
            color: Theme.textSecondary
            Layout.fillWidth: true
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "dateRangeText"
            text: range.rangeText
            font.pixelSize: Theme.fontTitle
            font.weight: Font.DemiBold
            color: Theme.textPrimary
            Layout.fillWidth: true
            wrapMode: Text.Wrap
        }
        Rectangle { implicitHeight: 1; color: Theme.divider; Layout.fillWidth: true }
        RowLayout {
            Layout.fillWidth: true
            ToolButton {
                objectName: "dateRangePrevious"
                text: "\u2039"
                font.pixelSize: Theme.fontTitleLarge
                enabled: range.canGoBack
                onClicked: range.changeMonth(-1)
            }
            Label {
                objectName: "dateRangeMonth"
                text: range.monthTitle
                font.bold: true
                font.pixelSize: Theme.fontSubtitle
                color: Theme.textPrimary
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "dateRangeNext"
                text: "\u203A"
                font.pixelSize: Theme.fontTitleLarge
                enabled: range.canGoForward
                onClicked: range.changeMonth(1)
            }
        }
        GridLayout {
            objectName: "dateRangeGrid"
            columns: 7
            rowSpacing: 0
            columnSpacing: 0
            Layout.fillWidth: true
            Repeater {
                model: range.weekdays
                delegate: Label {
                    required property string modelData
                    text: modelData
                    font.pixelSize: Theme.fontSmall
                    color: Theme.textMuted
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                }
            }
            Repeater {
                model: range.days
                delegate: AbstractButton {
                    id: day
                    required property var modelData
                    readonly property int look: { range.start; range.end; return range.dayState(modelData.year, modelData.month, modelData.day) }
                    objectName: modelData.inMonth ? "day-" + modelData.year + "-" + modelData.month + "-" + modelData.day : ""
                    // Days of the months before and after keep their cells empty.
                    opacity: modelData.inMonth ? 1 : 0
                    enabled: modelData.inMonth && look !== DateRangeState.Disabled
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    implicitHeight: 44
                    background: Rectangle {
                        anchors.fill: parent
                        anchors.margins: 2
                        radius: height / 2
                        color: day.look === DateRangeState.Endpoint ? Theme.brand
                             : day.look === DateRangeState.InRange ? Theme.brandTint : "transparent"
                    }
                    contentItem: Label {
                        text: day.modelData.day
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font.pixelSize: Theme.fontBody
                        color: day.look === DateRangeState.Endpoint ? Theme.onBrand
                             : day.look === DateRangeState.Disabled ? Theme.textDisabled : Theme.textPrimary
                    }
                    onClicked: range.tap(modelData.year, modelData.month, modelData.day)
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            CancelButton {
                objectName: "dateRangeCancel"
                onTriggered: dialog.finish(undefined)
            }
            PrimaryButton {
                objectName: "dateRangeSave"
                label: "Save"
                nominalHeight: Theme.touchTarget
                enabled: range.complete
                onClicked: dialog.finish({ start: range.start, end: range.end })
            }
        }
    }
}
