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

    ToolTip.visible: hovered
    ToolTip.text: ctl.pillTip
    background: Rectangle {
        radius: height / 2
        color: ctl.shiftOpen ? "#E8F5E9" : "#FFEBEE"
        border.color: ctl.shiftOpen ? "#C8E6C9" : "#FFCDD2"
    }
    contentItem: Item {
        RowLayout {
            id: row
            anchors.centerIn: parent
            spacing: 8
            Rectangle { width: 10; height: 10; radius: 5; color: ctl.shiftOpen ? "#4CAF50" : "#EF5350" }
            Label {
                objectName: "shiftPillText"
                text: ctl.pillText
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Theme.textPrimary
            }
            Label { visible: ctl.shiftOpen; text: "\u25BE"; color: Theme.textSecondary }
        }
    }
    onClicked: ctl.tapPill()
}
