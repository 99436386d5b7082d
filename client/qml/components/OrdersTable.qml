import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The orders table: a header, then the spinner, the error state, the empty
// state or the rows (56 high, alternating tint, pull down to refresh). It is at
// least 1280 wide and scrolls sideways on a narrower window.
Rectangle {
    id: table
    property var controller
    readonly property real contentWidth: Math.max(width - 2, 1280)
    readonly property real flexUnit: (contentWidth - 190 - 24) / 17
    radius: 12
    color: "white"
    border.color: Theme.border
    clip: true

    function columnWidth(flex) { return flex * flexUnit }

    Flickable {
        id: sideways
        anchors.fill: parent
        anchors.margins: 1
        contentWidth: table.contentWidth
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.horizontal: ScrollBar { policy: table.contentWidth > sideways.width ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }

        Column {
            width: table.contentWidth
            height: sideways.height
            // ---- header ----
            Rectangle {
                width: parent.width
                height: 48
                color: "#F4F7F5"
                Row {
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    Repeater {
                        model: [["Order", 2], ["Customer", 3], ["Type", 2], ["Status", 3], ["Date & time", 3], ["Staff", 2], ["Total", 2]]
                        delegate: Label {
                            required property var modelData
                            width: table.columnWidth(modelData[1])
                            height: 48
                            verticalAlignment: Text.AlignVCenter
                            text: modelData[0]
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                            color: Theme.textSecondary
                        }
                    }
                    Label { width: 190; height: 48; verticalAlignment: Text.AlignVCenter; text: "Actions"; font.pixelSize: 13; font.weight: Font.DemiBold; color: Theme.textSecondary }
                }
            }
            Rectangle { width: parent.width; height: 1; color: Theme.border }

            // ---- body ----
            Item {
                width: parent.width
                height: parent.height - 49 - (sideways.ScrollBar.horizontal.visible ? 12 : 0)

                BusyIndicator {
                    objectName: "ordersSpinner"
                    anchors.centerIn: parent
                    visible: table.controller.loading
                    running: visible
                }
                OrdersMessageState {
                    objectName: "ordersError"
                    anchors.centerIn: parent
                    visible: !table.controller.loading && table.controller.errorText !== ""
                    icon: "\u26A0"
                    title: "Failed to load orders"
                    message: table.controller.errorText
                    buttonText: "Retry"
                    onAction: table.controller.retry()
                }
                OrdersMessageState {
                    objectName: "ordersEmpty"
                    anchors.centerIn: parent
                    visible: !table.controller.loading && table.controller.errorText === "" && rows.count === 0
                    icon: "\u2709"
                    title: table.controller.emptyTitle
                    message: "There is nothing to show for this section."
                }
                ListView {
                    id: rows
                    objectName: "ordersRows"
                    anchors.fill: parent
                    visible: !table.controller.loading && table.controller.errorText === ""
                    model: table.controller.rows
                    clip: true
                    boundsBehavior: Flickable.DragAndOvershootBounds
                    ScrollBar.vertical: ScrollBar {}
                    onDragEnded: if (contentY < -64) table.controller.refresh()
                    Connections {
                        target: table.controller
                        function onLoadSerialChanged() { rows.positionViewAtBeginning() }
                    }
                    delegate: OrdersTableRow {
                        width: rows.width
                        controller: table.controller
                        table: table
                    }
                }
            }
        }
    }
}
