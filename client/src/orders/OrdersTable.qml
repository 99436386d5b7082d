import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The orders table: a header, then the spinner, the error state, the empty
// state or the rows (56 high, alternating tint, pull down to refresh). It is at
// least 1280 wide and scrolls sideways on a narrower window.
Rectangle {
    id: ordersTable
    property var controller
    readonly property real contentWidth: Math.max(width - 2, 1280)
    readonly property real flexUnit: (contentWidth - 190 - 24) / 17
    radius: Theme.radius
    color: Theme.surface
    border.color: Theme.border
    clip: true

    function columnWidth(flex) { return flex * flexUnit }

    Flickable {
        id: sideways
        anchors.fill: parent
        anchors.margins: 1
        contentWidth: ordersTable.contentWidth
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.horizontal: ScrollBar { policy: ordersTable.contentWidth > sideways.width ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }

        Column {
            width: ordersTable.contentWidth
            height: sideways.height
            // ---- header ----
            Rectangle {
                width: parent.width
                height: Theme.touchTarget
                color: Theme.rowStripe
                Row {
                    anchors.fill: parent
                    anchors.leftMargin: Theme.spacingMd
                    Repeater {
                        model: [["Order", 2], ["Customer", 3], ["Type", 2], ["Status", 3], ["Date & time", 3], ["Staff", 2], ["Total", 2]]
                        delegate: Label {
                            required property var modelData
                            width: ordersTable.columnWidth(modelData[1])
                            height: Theme.touchTarget
                            verticalAlignment: Text.AlignVCenter
                            text: modelData[0]
                            font.pixelSize: Theme.fontLabel
                            font.weight: Font.DemiBold
                            color: Theme.textSecondary
                        }
                    }
                    Label { width: 190; height: Theme.touchTarget; verticalAlignment: Text.AlignVCenter; text: "Actions"; font.pixelSize: Theme.fontLabel; font.weight: Font.DemiBold; color: Theme.textSecondary }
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
                    visible: ordersTable.controller.loading
                    running: visible
                }
                OrdersMessageState {
                    objectName: "ordersError"
                    anchors.centerIn: parent
                    visible: !ordersTable.controller.loading && ordersTable.controller.errorText !== ""
                    icon: "\u26A0"
                    title: "Failed to load orders"
                    message: ordersTable.controller.errorText
                    buttonText: "Retry"
                    onAction: ordersTable.controller.retry()
                }
                OrdersMessageState {
                    objectName: "ordersEmpty"
                    anchors.centerIn: parent
                    visible: !ordersTable.controller.loading && ordersTable.controller.errorText === "" && rows.count === 0
                    icon: "\u2709"
                    title: ordersTable.controller.emptyTitle
                    message: "There is nothing to show for this section."
                }
                ListView {
                    id: rows
                    objectName: "ordersRows"
                    anchors.fill: parent
                    visible: !ordersTable.controller.loading && ordersTable.controller.errorText === ""
                    model: ordersTable.controller.rows
                    clip: true
                    boundsBehavior: Flickable.DragAndOvershootBounds
                    ScrollBar.vertical: ScrollBar {}
                    onDragEnded: if (contentY < -64) ordersTable.controller.refresh()
                    Connections {
                        target: ordersTable.controller
                        function onLoadSerialChanged() { rows.positionViewAtBeginning() }
                    }
                    delegate: OrdersTableRow {
                        width: rows.width
                        controller: ordersTable.controller
                        table: ordersTable
                    }
                }
            }
        }
    }
}
