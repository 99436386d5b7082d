import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// One takeaway or delivery order on the Delivery module's board: its number,
// waiting time and payment, where it came from, customer, address and items,
// and the driver and closing actions. A tap elsewhere on the card opens the
// order's details sheet. The owner's controller does the writes.
Rectangle {
    id: card
    property var order
    property var board
    readonly property bool pickerOpen: board.pickerOrder === order.id
    objectName: "deliveryCard-" + order.id
    radius: Theme.radiusCard
    color: Theme.surface
    border.color: Theme.border
    enabled: !order.busy

    // Under the card's controls: a tap that reaches no button opens the details.
    MouseArea {
        objectName: "deliveryCardOpen-" + card.order.id
        anchors.fill: parent
        onClicked: card.board.openDetails(card.order.id)
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.spacingMd
        spacing: Theme.spacingXs
        RowLayout {
            Layout.fillWidth: true
            AppText { objectName: "deliveryNumber-" + card.order.id; text: card.order.number; font.weight: Font.Bold; size: Theme.fontTitle }
            Rectangle {
                implicitWidth: wait.implicitWidth + 12
                implicitHeight: wait.implicitHeight + 4
                radius: height / 2
                color: card.order.waitAlert ? Theme.dangerFill : Theme.neutralFill
                AppText { id: wait; objectName: "deliveryWait-" + card.order.id; anchors.centerIn: parent; text: "\u25F7 " + card.order.wait; size: Theme.fontSmall; color: card.order.waitAlert ? Theme.danger : Theme.textSecondary }
            }
            Item { Layout.fillWidth: true }
            Rectangle {
                implicitWidth: pay.implicitWidth + 12
                implicitHeight: pay.implicitHeight + 4
                radius: height / 2
                color: card.order.paid ? Theme.successFill : Theme.warningFill
                AppText { id: pay; objectName: "deliveryPayment-" + card.order.id; anchors.centerIn: parent; text: card.order.payment; size: Theme.fontSmall; color: card.order.paid ? Theme.success : Theme.warningStrong }
            }
        }
        AppText { objectName: "deliverySource-" + card.order.id; text: card.order.source; size: Theme.fontSmall; color: Theme.textSecondary }
        AppText { visible: card.order.delivery; text: card.order.state; size: Theme.fontSmall; font.weight: Font.DemiBold; color: card.order.hasDriver ? Theme.success : Theme.warning }
        ProgressBar { visible: card.order.busy; indeterminate: true; Layout.fillWidth: true }
        AppText { objectName: "deliveryCustomer-" + card.order.id; Layout.fillWidth: true; elide: Text.ElideRight; text: "\u263A " + card.order.customer + (card.order.phone !== "" ? "   " + card.order.phone : "") }
        AppText { objectName: "deliveryAddress-" + card.order.id; visible: card.order.address !== ""; Layout.fillWidth: true; elide: Text.ElideRight; text: "\u2302 " + card.order.address; size: Theme.fontSmall }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 40
            radius: Theme.radius
            color: Theme.surfaceMuted
            RowLayout {
                anchors.fill: parent
                anchors.margins: Theme.spacingSm
                AppText { Layout.fillWidth: true; elide: Text.ElideRight; text: card.order.items; size: Theme.fontSmall }
                CurrencyText { objectName: "deliveryTotal-" + card.order.id; amount: card.order.total; size: Theme.fontBody }
            }
        }
        Item { Layout.fillHeight: true }

        // The driver picker.
        ColumnLayout {
            visible: card.pickerOpen
            Layout.fillWidth: true
            RowLayout {
                Layout.fillWidth: true
                AppText { text: "Assign a driver"; font.weight: Font.DemiBold; Layout.fillWidth: true }
                CancelButton { objectName: "pickerCancel-" + card.order.id; onTriggered: card.board.closePicker() }
            }
            BusyIndicator { visible: card.board.driversLoading; running: visible; Layout.alignment: Qt.AlignHCenter }
            AppText { visible: !card.board.driversLoading && card.board.drivers.length === 0; text: "No Delivery Staff Found"; color: Theme.textSecondary }
            Flow {
                Layout.fillWidth: true
                spacing: Theme.spacingXs
                Repeater {
                    model: card.pickerOpen && !card.board.driversLoading ? card.board.drivers : []
                    delegate: Button {
                        required property var modelData
                        objectName: "driverTile-" + card.order.id + "-" + modelData.id
                        width: 150
                        text: Helpers.plainLabel(modelData.name) + "\n" + modelData.load
                        onClicked: card.board.assignDriver(card.order.id, modelData.id)
                    }
                }
            }
        }

        GlossyButton {
            objectName: "assignDriver-" + card.order.id
            visible: card.order.delivery && !card.order.hasDriver && !card.pickerOpen
            Layout.fillWidth: true
            label: "Assign driver"
            variant: "outline"; backgroundColor: Theme.surface; foregroundColor: Theme.brand
            nominalHeight: Theme.touchTarget
            onTriggered: card.board.openPicker(card.order.id)
        }
        RowLayout {
            visible: card.order.delivery && card.order.hasDriver && !card.pickerOpen
            Layout.fillWidth: true
            Rectangle {
                implicitWidth: 32; implicitHeight: 32; radius: 16
                color: Theme.brandTint
                AppText { anchors.centerIn: parent; text: card.order.driverInitial; color: Theme.brand; font.weight: Font.Bold }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                AppText { objectName: "deliveryDriver-" + card.order.id; text: card.order.driver; font.weight: Font.DemiBold }
                AppText { text: "On the way"; size: Theme.fontSmall; color: Theme.success }
            }
            Button { objectName: "changeDriver-" + card.order.id; text: "Change"; flat: true; onClicked: card.board.openPicker(card.order.id) }
        }
        AppText {
            objectName: "deliveryOnlineHint-" + card.order.id
            visible: card.order.onlineHint !== "" && !card.pickerOpen
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: card.order.onlineHint
            size: Theme.fontSmall
            color: Theme.textSecondary
        }
        GlossyButton {
            objectName: "markDone-" + card.order.id
            visible: card.order.canMarkDone && !card.pickerOpen
            Layout.fillWidth: true
            label: card.order.doneLabel
            nominalHeight: Theme.touchTarget
            onTriggered: card.board.markDone(card.order.id)
        }
    }
}
