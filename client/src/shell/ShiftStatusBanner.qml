import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The shift pill of the header: green "Shift open" or red "No open shift".
// A tap re-reads the staff member's active shift and opens the shift sheet.
AbstractButton {
    id: pill
    objectName: "shiftPill"
    // A finger-sized pill: 44 px tall, like the header's other buttons.
    implicitHeight: 44
    implicitWidth: row.implicitWidth + 28
    property alias controller: ctl

    ShiftBannerController {
        id: ctl
        services: Services
    }

    ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs; ToolTip.visible: hovered
    ToolTip.text: ctl.pillTip
    background: Rectangle {
        radius: height / 2
        color: ctl.shiftOpen ? Theme.successFill : Theme.dangerFill
        border.color: ctl.shiftOpen ? Theme.successBorder : Theme.dangerBorder
    }
    contentItem: Item {
        RowLayout {
            id: row
            anchors.centerIn: parent
            spacing: Theme.spacingSm
            Rectangle { width: 10; height: 10; radius: 5; color: ctl.shiftOpen ? Theme.successBright : Theme.dangerBright }
            Label {
                objectName: "shiftPillText"
                text: ctl.pillText
                font.pixelSize: Theme.fontLabel
                font.weight: Font.DemiBold
                color: Theme.textPrimary
            }
            Label { visible: ctl.shiftOpen; text: "\u25BE"; color: Theme.textSecondary }
        }
    }
    onClicked: ctl.tapPill()
}
