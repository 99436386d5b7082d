import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// One card of the pickup and delivery board: an incoming online order, a
// local pickup or delivery order, or an accepted online order without a POS
// order. Its words come worded from the board.
Rectangle {
    id: root
    property var card: ({})
    signal action(string action)
    // The card was tapped (outside its buttons): the board opens the order's details.
    signal opened()
    signal assignDriver()
    objectName: card.key || ""
    implicitHeight: column.implicitHeight + 32
    radius: Theme.radiusLg
    color: Theme.surface
    border.color: card.pending ? Theme.warning : Theme.border
    border.width: card.pending ? 1.5 : 1
    Accessible.role: Accessible.Button
    Accessible.name: (card.number || "") + " " + (card.customer || "")

    TapHandler { onTapped: root.opened() }

    ColumnLayout {
        id: column
        x: 16; y: 16
        width: root.width - 32
        spacing: Theme.spacingSm
        Flow {
            Layout.fillWidth: true
            spacing: Theme.spacingSm
            AppText { text: root.card.number || ""; size: Theme.fontTitleLarge; font.weight: Font.ExtraBold; wrapMode: Text.NoWrap }
            OrderPill { text: root.card.age || ""; foreground: Theme.textSecondary; fill: Theme.surfaceMuted }
            OrderPill { text: (root.card.kind === "incoming" ? "Online \u00B7 " : "") + (root.card.typeLabel || ""); foreground: Theme.brand; fill: Theme.brandTint }
            OrderPill { visible: root.card.kind !== "incoming"; text: root.card.paymentChip || ""
                        foreground: root.card.paid ? Theme.successStrong : Theme.warning; fill: root.card.paid ? Theme.successFill : Theme.warningFill }
        }
        RowLayout {
            Layout.fillWidth: true
            AppText { text: root.card.customer || ""; font.weight: Font.Bold; elide: Text.ElideRight; wrapMode: Text.NoWrap; Layout.fillWidth: (root.card.phone || "") === "" }
            AppText { visible: (root.card.phone || "") !== ""; text: root.card.phone || ""; color: Theme.brand; Layout.fillWidth: true; elide: Text.ElideRight; wrapMode: Text.NoWrap }
        }
        AppText { visible: (root.card.address || "") !== ""; Layout.fillWidth: true; text: "\u2302 " + (root.card.address || ""); color: Theme.textSecondary; elide: Text.ElideRight; maximumLineCount: 2 }
        AppText { visible: (root.card.driver || "") !== ""; text: root.card.driver || ""; color: Theme.textSecondary }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: itemsColumn.implicitHeight + 20
            radius: Theme.radiusControl
            color: Theme.inputFill
            ColumnLayout {
                id: itemsColumn
                x: 10; y: 10
                width: parent.width - 20
                AppText { Layout.fillWidth: true; text: root.card.items || ""; elide: Text.ElideRight; wrapMode: Text.NoWrap }
                RowLayout {
                    Layout.fillWidth: true
                    AppText { Layout.fillWidth: true; text: "Total"; color: Theme.textSecondary }
                    AppText { objectName: "boardCardTotal-" + (root.card.key || ""); text: root.card.total || ""; size: Theme.fontTitle; font.weight: Font.Bold }
                }
            }
        }
        AppText { visible: (root.card.note || "") !== ""; Layout.fillWidth: true; text: "\u270E " + (root.card.note || ""); color: Theme.textSecondary }
        RowLayout {
            visible: root.card.canReject || (root.card.nextAction || "") !== "" || root.card.canAssignDriver === true
            Layout.fillWidth: true
            spacing: Theme.spacingSm
            GlossyButton {
                objectName: (root.card.key || "") + "-decline"
                visible: root.card.canReject === true
                variant: "outline"
                foregroundColor: Theme.danger
                backgroundColor: Theme.surface
                label: "Decline"
                nominalHeight: 46
                enabled: !root.card.busy
                onTriggered: root.action("reject")
            }
            GlossyButton {
                objectName: (root.card.key || "") + "-assignDriver"
                visible: root.card.canAssignDriver === true
                Layout.fillWidth: (root.card.nextAction || "") === ""
                variant: "outline"
                foregroundColor: Theme.brand
                backgroundColor: Theme.surface
                label: root.card.driverActionLabel || ""
                nominalHeight: 46
                loading: root.card.assigning === true
                onTriggered: root.assignDriver()
            }
            GlossyButton {
                objectName: (root.card.key || "") + "-next"
                visible: (root.card.nextAction || "") !== ""
                Layout.fillWidth: true
                label: root.card.nextLabel || ""
                nominalHeight: 46
                enabled: !root.card.busy
                onTriggered: root.action(root.card.nextAction)
            }
        }
    }
}
