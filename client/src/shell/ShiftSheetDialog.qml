import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The shift sheet: the open shift's figures and its actions, or, without an
// open shift, the offer to open one. It follows the current shift as it
// changes (a close turns it to the no-open-shift view at once).
DialogFrame {
    id: sheet
    objectName: "shiftSheet"
    property var controller
    width: Math.min(520, parent ? parent.width - 32 : 520)
    Connections {
        target: sheet.controller
        function onCloseSheetRequested() { sheet.finish(undefined) }
    }

    component StatCard: Rectangle {
        property string label
        property var amount
        property color tint
        Layout.fillWidth: true
        Layout.preferredHeight: 72
        radius: Theme.radius
        color: tint
        Column {
            anchors.fill: parent
            anchors.margins: Theme.spacingMd
            spacing: 6
            AppText { text: parent.parent.label; size: Theme.fontSmall; color: Theme.textSecondary }
            CurrencyText { amount: parent.parent.amount; size: Theme.fontTitle }
        }
    }
    // A label on the left and its amount on the right. Anchored rather than laid
    // out: the amount stays on its label's line whatever order the sizes settle in.
    component InfoRow: Item {
        id: infoRow
        property string label
        property var amount
        Layout.fillWidth: true
        implicitHeight: Math.max(infoLabel.implicitHeight, infoAmount.implicitHeight)
        AppText {
            id: infoLabel
            anchors.left: parent.left
            anchors.right: infoAmount.left
            anchors.rightMargin: Theme.spacingMd
            anchors.verticalCenter: parent.verticalCenter
            text: infoRow.label
            color: Theme.textSecondary
        }
        CurrencyText {
            id: infoAmount
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            amount: infoRow.amount
            size: Theme.fontBody
        }
    }

    contentItem: Loader {
        sourceComponent: sheet.controller.shiftOpen ? openView : closedView
    }

    Component {
        id: openView
        ColumnLayout {
            objectName: "openShiftView"
            width: parent ? parent.width : implicitWidth
            spacing: 14
            RowLayout {
                Layout.fillWidth: true
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: Theme.spacingXxs
                    // Texts that fill the column let it (and the row) take the whole width,
                    // which keeps the close button at the right edge.
                    TitleText { text: "Active Shift"; Layout.fillWidth: true }
                    AppText { objectName: "shiftStaffLine"; text: "\u200E" + sheet.controller.staffLine; color: Theme.textSecondary; textFormat: Text.PlainText; Layout.fillWidth: true }
                }
                ToolButton { objectName: "shiftSheetClose"; text: "\u2715"; Accessible.name: "Close"; Layout.alignment: Qt.AlignRight | Qt.AlignTop; onClicked: sheet.finish(undefined) }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                StatCard { label: "Opening"; amount: sheet.controller.figures.opening; tint: Theme.surfaceTinted }
                StatCard { objectName: "shiftTotalReceived"; label: "Total Received"; amount: sheet.controller.figures.totalReceived; tint: Theme.infoFill }
                StatCard { objectName: "shiftExpectedCash"; label: "Expected Cash"; amount: sheet.controller.figures.expected; tint: Theme.successFill }
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: rows.implicitHeight + 24
                radius: Theme.radius
                border.color: Theme.border
                // Placed, not anchored to fill: the box takes its height from the rows,
                // so the rows must not take theirs from the box.
                ColumnLayout {
                    id: rows
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: Theme.spacingSm
                    InfoRow { label: "Cash In"; amount: sheet.controller.figures.cashIn }
                    InfoRow { label: "Cash Out"; amount: sheet.controller.figures.cashOut }
                    InfoRow { label: "Card Payments"; amount: sheet.controller.figures.card }
                    InfoRow { label: "Refunds"; amount: sheet.controller.figures.refunds }
                    InfoRow { label: "Expenses"; amount: sheet.controller.figures.expenses }
                }
            }
            Rectangle {
                visible: sheet.controller.openingNotes !== ""
                Layout.fillWidth: true
                Layout.preferredHeight: notesText.implicitHeight + 20
                radius: Theme.radius
                color: Theme.surfaceTinted
                AppText {
                    id: notesText
                    x: 10
                    y: 10
                    width: parent.width - 20
                    text: sheet.controller.openingNotes
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.spacingSm
                Button {
                    objectName: "cashInButton"
                    text: "+ Cash In"
                    onClicked: Ui.openDialog("CashMovementDialog", { controller: sheet.controller, movement: 0 })
                }
                Button {
                    objectName: "cashOutButton"
                    text: "\u2212 Cash Out"
                    onClicked: Ui.openDialog("CashMovementDialog", { controller: sheet.controller, movement: 1 })
                }
                Button {
                    objectName: "refreshShiftButton"
                    text: "Refresh"
                    onClicked: sheet.controller.refresh()
                }
                Item { Layout.fillWidth: true }
                GlossyButton {
                    objectName: "closeShiftButton"
                    label: "Close Shift"
                    backgroundColor: Theme.danger
                    nominalHeight: Theme.touchTarget
                    onTriggered: Ui.openDialog("CloseShiftDialog", { controller: sheet.controller })
                }
            }
        }
    }

    Component {
        id: closedView
        ColumnLayout {
            objectName: "noShiftView"
            width: parent ? parent.width : implicitWidth
            spacing: 14
            RowLayout {
                Layout.fillWidth: true
                // A padlock drawn, not a glyph: the till's fonts have no lock character.
                Item {
                    objectName: "noShiftLock"
                    implicitWidth: 26
                    implicitHeight: 30
                    Layout.alignment: Qt.AlignTop
                    Rectangle { x: 6; y: 0; width: 14; height: 18; radius: 7; color: "transparent"; border.width: 3; border.color: Theme.textSecondary }
                    Rectangle { x: 2; y: 11; width: 22; height: 19; radius: Theme.radiusXs; color: Theme.textSecondary }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: Theme.spacingXxs
                    TitleText { text: "No Open Shift"; Layout.fillWidth: true }
                    AppText { text: "Open a shift before creating or updating orders."; color: Theme.textSecondary; wrapMode: Text.Wrap; Layout.fillWidth: true }
                }
                ToolButton { objectName: "shiftSheetClose"; text: "\u2715"; Accessible.name: "Close"; Layout.alignment: Qt.AlignRight | Qt.AlignTop; onClicked: sheet.finish(undefined) }
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: noteText.implicitHeight + 24
                radius: Theme.radius
                color: Theme.surfaceTinted
                AppText {
                    id: noteText
                    x: 12
                    y: 12
                    width: parent.width - 24
                    wrapMode: Text.Wrap
                    text: "Once opened, the shift will be used automatically for order creation, payment collection, and cash movement tracking."
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Item { Layout.fillWidth: true }
                CancelButton { objectName: "laterButton"; label: "Later"; onTriggered: sheet.finish(undefined) }
                PrimaryButton {
                    objectName: "sheetOpenShiftButton"
                    label: "Open Shift"
                    nominalHeight: Theme.touchTarget
                    onTriggered: sheet.controller.openShift()
                }
            }
        }
    }
}
