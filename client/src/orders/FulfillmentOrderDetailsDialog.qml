import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// One pickup or delivery order's details sheet: a header band (type, number,
// when it was placed), the progress stepper, customer, address and driver,
// items and payment, and a footer band with the opener's actions and the
// duplicate receipt. Pressing an action closes the sheet with the action's
// name; the opener runs it. Everything shown is worded by the controller.
DialogFrame {
    id: dialog
    objectName: "fulfillmentOrderDetails"
    property var controller: null
    readonly property var v: controller ? controller.view : ({})
    readonly property color accent: Theme.brand
    readonly property color muted: Theme.textMuted
    readonly property color band: Theme.sheetBackground
    width: Math.min(620, parent ? parent.width - 32 : 620)
    height: Math.min(parent ? parent.height * 0.9 : 700, sheet.implicitHeight)
    padding: 0
    background: Rectangle { radius: Theme.radiusSheet; color: Theme.surface }
    onAboutToHide: if (controller) controller.markClosed()

    component Heading: AppText {
        size: Theme.fontSmall
        font.weight: Font.Bold
        font.letterSpacing: 1.2
        color: dialog.muted
    }

    contentItem: ColumnLayout {
        id: sheet
        spacing: 0

        // ---- header band ----
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: headerColumn.implicitHeight + 28
            color: dialog.band
            radius: Theme.radiusSheet
            Rectangle { anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom; height: 24; color: dialog.band }
            ColumnLayout {
                id: headerColumn
                x: 24; y: 14
                width: parent.width - 40
                spacing: Theme.spacingXs
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    OrderPill {
                        objectName: "fulfillmentType"
                        text: dialog.v.typeLabel || ""
                        glyph: dialog.v.delivery ? "\u27A4" : "\u25D2"
                        foreground: dialog.v.delivery ? Theme.fulfillmentDelivery : Theme.fulfillmentPickup
                        fill: Qt.rgba(foreground.r, foreground.g, foreground.b, 0.08)
                    }
                    AppText { objectName: "fulfillmentNumber"; Layout.fillWidth: true; text: dialog.v.number || ""; size: Theme.fontHeadlineLarge; font.weight: Font.ExtraBold; elide: Text.ElideRight; wrapMode: Text.NoWrap }
                    ToolButton {
                        objectName: "closeFulfillmentDetails"
                        Layout.preferredWidth: 44; Layout.preferredHeight: 44
                        text: "\u2715"
                        ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs; ToolTip.visible: hovered; ToolTip.text: "Close order details"
                        Accessible.name: "Close order details"
                        onClicked: dialog.finish(undefined)
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    AppText { objectName: "fulfillmentPlaced"; Layout.fillWidth: true; text: dialog.v.placed || ""; color: dialog.muted; size: Theme.fontLabel }
                    AppText { objectName: "fulfillmentAge"; text: dialog.v.age || ""; color: dialog.muted; size: Theme.fontLabel; wrapMode: Text.NoWrap }
                }
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.border }

        // ---- body ----
        ScrollView {
            id: body
            objectName: "fulfillmentBody"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: content.implicitHeight + 48
            contentWidth: availableWidth
            clip: true
            ColumnLayout {
                id: content
                x: 24; y: 24
                width: body.availableWidth - 48
                spacing: 14

                FulfillmentProgressStepper {
                    Layout.fillWidth: true
                    stages: dialog.v.stages || []
                    currentIndex: dialog.v.currentStage || 0
                }
                AppText { objectName: "fulfillmentRejected"; visible: dialog.v.rejected === true; text: "Rejected"; color: Theme.danger; font.weight: Font.Bold }

                Heading { text: "CUSTOMER" }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: Theme.spacingMd
                    Rectangle {
                        Layout.preferredWidth: 44; Layout.preferredHeight: 44; radius: 22
                        color: Theme.brandWash
                        Label { objectName: "fulfillmentInitials"; anchors.centerIn: parent; text: dialog.v.initials || ""; textFormat: Text.PlainText; color: dialog.accent; font.bold: true; font.pixelSize: Theme.fontLead }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: Theme.spacingXxs
                        AppText { objectName: "fulfillmentCustomer"; Layout.fillWidth: true; text: dialog.v.customerName || ""; font.weight: Font.Bold }
                        AppText { objectName: "fulfillmentPhone"; Layout.fillWidth: true; visible: (dialog.v.phone || "") !== ""; text: dialog.v.phone || ""; color: dialog.muted; size: Theme.fontLabel }
                    }
                    OrderCardAction {
                        objectName: "fulfillmentCall"
                        visible: dialog.v.canCall === true
                        outlined: true
                        dense: true
                        glyph: "\u260E"
                        label: "Call"
                        onTriggered: dialog.controller.call()
                    }
                }

                Heading { visible: dialog.v.delivery === true; text: "DELIVERY ADDRESS" }
                AppText { objectName: "fulfillmentAddress"; visible: dialog.v.delivery === true; Layout.fillWidth: true; text: dialog.v.address || ""
                          color: dialog.v.addressMissing ? dialog.muted : Theme.textPrimary }
                RowLayout {
                    visible: dialog.v.delivery === true
                    spacing: Theme.spacingSm
                    Label { text: "\u27A4"; color: dialog.muted; font.pixelSize: Theme.fontSubtitle }
                    AppText { objectName: "fulfillmentDriver"; text: dialog.v.driverLine || ""; color: dialog.v.driverLine === "Needs driver" ? Theme.warning : Theme.textPrimary }
                }
                AppText { objectName: "fulfillmentNote"; visible: (dialog.v.note || "") !== ""; Layout.fillWidth: true; text: "\u270E " + (dialog.v.note || ""); color: Theme.textSecondary }

                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: itemsColumn.implicitHeight + 28
                    radius: Theme.radiusCard
                    color: Theme.inputFill
                    border.color: Theme.divider
                    ColumnLayout {
                        id: itemsColumn
                        x: 14; y: 14
                        width: parent.width - 28
                        spacing: Theme.spacingSm
                        Heading { objectName: "fulfillmentItemsHeading"; text: dialog.v.itemsHeading || "" }
                        Repeater {
                            model: dialog.v.items || []
                            // Placed by hand rather than by a row layout: the name wraps in
                            // the width left between the quantity and the amount.
                            delegate: Item {
                                id: line
                                required property var modelData
                                required property int index
                                Layout.fillWidth: true
                                implicitHeight: Math.max(quantityText.implicitHeight, nameText.implicitHeight, amountText.implicitHeight)
                                AppText { id: quantityText; text: line.modelData.quantity + "\u00D7"; font.weight: Font.Bold; wrapMode: Text.NoWrap }
                                AppText {
                                    id: nameText
                                    objectName: "fulfillmentItem-" + line.index
                                    x: quantityText.width + 8
                                    width: Math.max(0, line.width - x - amountText.width - 8)
                                    text: line.modelData.name
                                }
                                AppText { id: amountText; objectName: "fulfillmentItemAmount-" + line.index; x: line.width - width; text: line.modelData.amount; wrapMode: Text.NoWrap }
                            }
                        }
                    }
                }
                RowLayout {
                    visible: (dialog.v.discount || "") !== ""
                    Layout.fillWidth: true
                    AppText { Layout.fillWidth: true; text: "Discount"; color: dialog.muted }
                    AppText { objectName: "fulfillmentDiscount"; text: dialog.v.discount || ""; wrapMode: Text.NoWrap }
                }
                Rectangle { Layout.fillWidth: true; height: 1; color: Theme.divider }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: Theme.spacingSm
                    Label { text: dialog.v.paid ? "\u2714" : "\u00A4"; color: dialog.v.paid ? dialog.accent : Theme.warning; font.pixelSize: Theme.fontTitle }
                    AppText { objectName: "fulfillmentPayment"; Layout.fillWidth: true; text: dialog.v.paymentLabel || ""; font.weight: Font.DemiBold
                              color: dialog.v.paid ? dialog.accent : Theme.warning }
                    AppText { objectName: "fulfillmentTotal"; text: dialog.v.total || ""; size: Theme.fontHeadline; font.weight: Font.ExtraBold; wrapMode: Text.NoWrap }
                }
            }
        }

        // ---- footer band ----
        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.border }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: footer.implicitHeight + 32
            color: dialog.band
            radius: Theme.radiusSheet
            Rectangle { anchors.left: parent.left; anchors.right: parent.right; anchors.top: parent.top; height: 24; color: dialog.band }
            GridLayout {
                id: footer
                objectName: "fulfillment-detail-actions"
                x: 16; y: 16
                width: parent.width - 32
                columns: width >= 480 ? 3 : 2
                columnSpacing: Theme.spacingMd
                rowSpacing: Theme.spacingMd
                Repeater {
                    model: dialog.controller ? dialog.controller.actions : []
                    delegate: OrderCardAction {
                        required property var modelData
                        objectName: "fulfillmentAction-" + modelData.action
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.fillHeight: true
                        dense: true
                        label: modelData.label
                        glyph: modelData.icon
                        outlined: modelData.outlined
                        destructive: modelData.destructive
                        enabled: modelData.enabled
                        onTriggered: dialog.finish(modelData.action)
                    }
                }
                OrderCardAction {
                    objectName: "fulfillmentPrint"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.fillHeight: true
                    dense: true
                    tint: Theme.textPrimary
                    glyph: "\u2261"
                    label: dialog.controller && dialog.controller.printing ? "Printing\u2026" : "Print receipt"
                    enabled: dialog.v.canPrint === true && !(dialog.controller && dialog.controller.printing)
                    tooltip: dialog.v.printTooltip || ""
                    onTriggered: dialog.controller.print()
                }
            }
        }
    }
}
