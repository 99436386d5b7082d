import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The dashboard tabs' range bar: a chip per preset (Custom opens the
// date-range dialog), the range in words and Refresh.
Flow {
    id: bar
    property var controller
    spacing: 8

    Repeater {
        model: bar.controller.presets
        delegate: AbstractButton {
            id: chip
            required property var modelData
            objectName: "report-range-" + modelData.name
            readonly property bool selected: bar.controller.preset === modelData.value
            implicitHeight: 44
            implicitWidth: chipText.implicitWidth + 28
            background: Rectangle {
                radius: 22
                color: chip.selected ? Theme.brandWash : Theme.surface
                border.color: chip.selected ? Theme.brand : Theme.border
            }
            contentItem: Label {
                id: chipText
                text: chip.modelData.label
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: Theme.fontLabel
                font.weight: chip.selected ? Font.DemiBold : Font.Normal
                color: chip.selected ? Theme.brand : Theme.textSecondary
            }
            onClicked: modelData.name === "custom" ? bar.controller.pickCustom() : bar.controller.selectPreset(modelData.value)
        }
    }
    Item { width: 4; height: 44 }
    Label {
        objectName: "reportRangeText"
        height: 44
        verticalAlignment: Text.AlignVCenter
        text: bar.controller.rangeText
        color: Theme.textSecondary
        font.pixelSize: Theme.fontLabel
    }
    ToolButton {
        objectName: "reportRangeRefresh"
        implicitWidth: 44
        implicitHeight: 44
        text: "\u21BB"
        font.pixelSize: Theme.fontTitle
        ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs; ToolTip.visible: hovered
        ToolTip.text: "Refresh"
        Accessible.name: "Refresh"
        onClicked: bar.controller.refresh()
    }
}
