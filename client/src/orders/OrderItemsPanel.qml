import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The items card (lines, refunded units, totals) above the payments card
// (payment state, one row per payment, refund or void, "Void payment").
ColumnLayout {
    id: panel
    property var view: ({})
    property var controller: null
    spacing: Theme.spacingLg

    OrderCard {
        Layout.fillWidth: true
        title: ""
        RowLayout {
            Layout.fillWidth: true
            AppText { text: "Items"; size: Theme.fontSubtitle; font.weight: Font.Bold }
            AppText { objectName: "itemsHeading"; text: (panel.view.itemsHeading || "").replace(/^Items /, ""); color: Theme.textMuted }
        }
        AppText { visible: (panel.view.items || []).length === 0; text: "No items in this order"; color: Theme.textMuted }
        Repeater {
            model: panel.view.items || []
            delegate: ColumnLayout {
                required property var modelData
                required property int index
                Layout.fillWidth: true
                spacing: 6
                Rectangle { Layout.fillWidth: true; height: 1; color: Theme.divider }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    Rectangle {
                        Layout.alignment: Qt.AlignTop
                        Layout.preferredHeight: 26
                        Layout.preferredWidth: Math.max(32, qty.implicitWidth + 12)
                        radius: Theme.radiusMd; color: Theme.divider
                        Label { id: qty; anchors.centerIn: parent; text: modelData.quantity; textFormat: Text.PlainText; font.weight: Font.DemiBold; font.pixelSize: Theme.fontLabel }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: Theme.spacingXxs
                        AppText { objectName: "itemName-" + index; Layout.fillWidth: true; text: modelData.name + (modelData.variant !== "" ? " \u00B7 " + modelData.variant : ""); font.weight: Font.DemiBold }
                        Repeater { model: modelData.addons; delegate: AppText { required property var modelData; text: modelData; color: Theme.textMuted; size: Theme.fontLabel } }
                        OrderPill { objectName: "itemRefunded-" + index; visible: modelData.refunded !== ""; text: modelData.refunded; glyph: "\u21B6"; foreground: Theme.warning; fill: Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, 0.1) }
                    }
                    ColumnLayout {
                        Layout.alignment: Qt.AlignTop
                        spacing: Theme.spacingXxs
                        AppText { Layout.alignment: Qt.AlignRight; text: modelData.total; font.weight: Font.DemiBold }
                        AppText { Layout.alignment: Qt.AlignRight; visible: modelData.each !== ""; text: modelData.each; color: Theme.textMuted; size: Theme.fontSmall }
                        AppText { Layout.alignment: Qt.AlignRight; visible: modelData.discount !== ""; text: modelData.discount; color: Theme.danger; size: Theme.fontSmall }
                    }
                }
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.divider }
        Repeater {
            model: panel.view.totals || []
            delegate: RowLayout {
                required property var modelData
                Layout.fillWidth: true
                AppText { Layout.fillWidth: true; text: modelData.label; color: Theme.textSecondary }
                AppText { text: modelData.value; color: modelData.color; font.weight: modelData.bold ? Font.Bold : Font.Normal }
            }
        }
        Canvas {
            Layout.fillWidth: true
            height: 2
            onPaint: {
                const ctx = getContext("2d"); ctx.strokeStyle = Theme.borderStrong; ctx.setLineDash([4, 4]);
                ctx.beginPath(); ctx.moveTo(0, 1); ctx.lineTo(width, 1); ctx.stroke()
            }
        }
        Repeater {
            model: panel.view.grandTotals || []
            delegate: RowLayout {
                required property var modelData
                Layout.fillWidth: true
                AppText { Layout.fillWidth: true; text: modelData.label; font.weight: modelData.bold ? Font.Bold : Font.Normal }
                AppText { objectName: "total-" + modelData.label; text: modelData.value; color: modelData.color; font.strikeout: modelData.struck
                          font.weight: modelData.bold ? Font.Bold : Font.Normal; size: modelData.bold ? 16 : 14 }
            }
        }
    }

    OrderCard {
        Layout.fillWidth: true
        title: ""
        RowLayout {
            Layout.fillWidth: true
            AppText { Layout.fillWidth: true; text: "Payments"; size: Theme.fontSubtitle; font.weight: Font.Bold }
            AppText { objectName: "paymentState"; text: panel.view.paymentState || ""; color: panel.view.paymentStateColor || Theme.textMuted; font.weight: Font.DemiBold }
        }
        Rectangle {
            visible: (panel.view.payments || []).length === 0
            Layout.fillWidth: true
            implicitHeight: Theme.touchTarget; radius: Theme.radiusControl; color: Theme.surfaceMuted
            AppText { objectName: "noPayment"; anchors.verticalCenter: parent.verticalCenter; x: 14; text: "\u25A4  " + (panel.view.noPaymentText || ""); color: Theme.textMuted }
        }
        Repeater {
            model: panel.view.payments || []
            delegate: RowLayout {
                required property var modelData
                required property int index
                Layout.fillWidth: true
                spacing: 10
                Rectangle {
                    Layout.preferredWidth: 38; Layout.preferredHeight: 38; radius: Theme.radiusControl
                    color: modelData.reversal ? Theme.dangerWash : Theme.brandWash
                    Label { anchors.centerIn: parent; text: modelData.reversal ? "\u21B6" : "\u25A4"; color: modelData.reversal ? Theme.danger : Theme.brand; font.pixelSize: Theme.fontSubtitle }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    AppText { objectName: "paymentTitle-" + index; text: modelData.title; font.weight: Font.DemiBold; Layout.fillWidth: true }
                    AppText { objectName: "paymentDetail-" + index; text: modelData.detail; color: Theme.textMuted; size: Theme.fontSmall; Layout.fillWidth: true }
                }
                ColumnLayout {
                    spacing: 0
                    AppText { Layout.alignment: Qt.AlignRight; objectName: "paymentAmount-" + index; text: modelData.amount; font.weight: Font.DemiBold
                              color: !modelData.completed ? Theme.textDisabled : modelData.reversal ? Theme.danger : Theme.brand; font.strikeout: !modelData.completed }
                    ToolButton {
                        objectName: "voidPayment-" + index
                        visible: modelData.canVoid
                        Layout.alignment: Qt.AlignRight
                        Layout.preferredHeight: 44
                        text: "Void payment"
                        font.pixelSize: Theme.fontSmall
                        palette.buttonText: Theme.danger
                        onClicked: panel.controller.voidPayment(modelData.id)
                    }
                }
            }
        }
    }
}
