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
    radius: 16
    color: "white"
    border.color: card.pending ? "#EF6C00" : "#E0E0E0"
    border.width: card.pending ? 1.5 : 1
    Accessible.role: Accessible.Button
    Accessible.name: (card.number || "") + " " + (card.customer || "")

    TapHandler { onTapped: root.opened() }

    ColumnLayout {
        id: column
        x: 16; y: 16
        width: root.width - 32
        spacing: 8
        Flow {
            Layout.fillWidth: true
            spacing: 8
            AppText { text: root.card.number || ""; size: 20; font.weight: Font.ExtraBold; wrapMode: Text.NoWrap }
            OrderPill { text: root.card.age || ""; foreground: "#616161"; fill: "#F5F5F5" }
            OrderPill { text: (root.card.kind === "incoming" ? "Online \u00B7 " : "") + (root.card.typeLabel || ""); foreground: "#0D6646"; fill: "#E3EFEA" }
            OrderPill { visible: root.card.kind !== "incoming"; text: root.card.paymentChip || ""
                        foreground: root.card.paid ? "#2E7D32" : "#EF6C00"; fill: root.card.paid ? "#E8F5E9" : "#FFF3E0" }
        }
        RowLayout {
            Layout.fillWidth: true
            AppText { text: root.card.customer || ""; font.weight: Font.Bold; elide: Text.ElideRight; wrapMode: Text.NoWrap; Layout.fillWidth: (root.card.phone || "") === "" }
            AppText { visible: (root.card.phone || "") !== ""; text: root.card.phone || ""; color: "#0D6646"; Layout.fillWidth: true; elide: Text.ElideRight; wrapMode: Text.NoWrap }
        }
        AppText { visible: (root.card.address || "") !== ""; Layout.fillWidth: true; text: "\u2302 " + (root.card.address || ""); color: "#616161"; elide: Text.ElideRight; maximumLineCount: 2 }
        AppText { visible: (root.card.driver || "") !== ""; text: root.card.driver || ""; color: "#616161" }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: itemsColumn.implicitHeight + 20
            radius: 10
            color: "#FAFAFA"
            ColumnLayout {
                id: itemsColumn
                x: 10; y: 10
                width: parent.width - 20
                AppText { Layout.fillWidth: true; text: root.card.items || ""; elide: Text.ElideRight; wrapMode: Text.NoWrap }
                RowLayout {
                    Layout.fillWidth: true
                    AppText { Layout.fillWidth: true; text: "Total"; color: "#616161" }
                    AppText { objectName: "boardCardTotal-" + (root.card.key || ""); text: root.card.total || ""; size: 17; font.weight: Font.Bold }
                }
            }
        }
        AppText { visible: (root.card.note || "") !== ""; Layout.fillWidth: true; text: "\u270E " + (root.card.note || ""); color: "#616161" }
        RowLayout {
            visible: root.card.canReject || (root.card.nextAction || "") !== "" || root.card.canAssignDriver === true
            Layout.fillWidth: true
            spacing: 8
            GlossyButton {
                objectName: (root.card.key || "") + "-decline"
                visible: root.card.canReject === true
                variant: "outline"
                foregroundColor: "#D32F2F"
                backgroundColor: "white"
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
                backgroundColor: "white"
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
