import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The items card (lines, refunded units, totals) above the payments card
// (payment state, one row per payment, refund or void, "Void payment").
ColumnLayout {
    id: panel
    property var view: ({})
    property var controller: null
    spacing: 16

    OrderCard {
        Layout.fillWidth: true
        title: ""
        RowLayout {
            Layout.fillWidth: true
            AppText { text: "Items"; size: 16; font.weight: Font.Bold }
            AppText { objectName: "itemsHeading"; text: (panel.view.itemsHeading || "").replace(/^Items /, ""); color: "#757575" }
        }
        AppText { visible: (panel.view.items || []).length === 0; text: "No items in this order"; color: "#757575" }
        Repeater {
            model: panel.view.items || []
            delegate: ColumnLayout {
                required property var modelData
                required property int index
                Layout.fillWidth: true
                spacing: 6
                Rectangle { Layout.fillWidth: true; height: 1; color: "#EEEEEE" }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    Rectangle {
                        Layout.alignment: Qt.AlignTop
                        Layout.preferredHeight: 26
                        Layout.preferredWidth: Math.max(32, qty.implicitWidth + 12)
                        radius: 8; color: "#EEEEEE"
                        Label { id: qty; anchors.centerIn: parent; text: modelData.quantity; textFormat: Text.PlainText; font.weight: Font.DemiBold; font.pixelSize: 13 }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        AppText { objectName: "itemName-" + index; Layout.fillWidth: true; text: modelData.name + (modelData.variant !== "" ? " \u00B7 " + modelData.variant : ""); font.weight: Font.DemiBold }
                        Repeater { model: modelData.addons; delegate: AppText { required property var modelData; text: modelData; color: "#757575"; size: 13 } }
                        OrderPill { objectName: "itemRefunded-" + index; visible: modelData.refunded !== ""; text: modelData.refunded; glyph: "\u21B6"; foreground: "#EF6C00"; fill: Qt.rgba(0.94, 0.42, 0, 0.1) }
                    }
                    ColumnLayout {
                        Layout.alignment: Qt.AlignTop
                        spacing: 2
                        AppText { Layout.alignment: Qt.AlignRight; text: modelData.total; font.weight: Font.DemiBold }
                        AppText { Layout.alignment: Qt.AlignRight; visible: modelData.each !== ""; text: modelData.each; color: "#757575"; size: 12 }
                        AppText { Layout.alignment: Qt.AlignRight; visible: modelData.discount !== ""; text: modelData.discount; color: "#D32F2F"; size: 12 }
                    }
                }
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: "#EEEEEE" }
        Repeater {
            model: panel.view.totals || []
            delegate: RowLayout {
                required property var modelData
                Layout.fillWidth: true
                AppText { Layout.fillWidth: true; text: modelData.label; color: "#616161" }
                AppText { text: modelData.value; color: modelData.color; font.weight: modelData.bold ? Font.Bold : Font.Normal }
            }
        }
        Canvas {
            Layout.fillWidth: true
            height: 2
            onPaint: {
                const ctx = getContext("2d"); ctx.strokeStyle = "#BDBDBD"; ctx.setLineDash([4, 4]);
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
            AppText { Layout.fillWidth: true; text: "Payments"; size: 16; font.weight: Font.Bold }
            AppText { objectName: "paymentState"; text: panel.view.paymentState || ""; color: panel.view.paymentStateColor || "#757575"; font.weight: Font.DemiBold }
        }
        Rectangle {
            visible: (panel.view.payments || []).length === 0
            Layout.fillWidth: true
            implicitHeight: 48; radius: 10; color: "#F5F5F5"
            AppText { objectName: "noPayment"; anchors.verticalCenter: parent.verticalCenter; x: 14; text: "\u25A4  " + (panel.view.noPaymentText || ""); color: "#757575" }
        }
        Repeater {
            model: panel.view.payments || []
            delegate: RowLayout {
                required property var modelData
                required property int index
                Layout.fillWidth: true
                spacing: 10
                Rectangle {
                    Layout.preferredWidth: 38; Layout.preferredHeight: 38; radius: 10
                    color: modelData.reversal ? Qt.rgba(0.83, 0.18, 0.18, 0.08) : Qt.rgba(0.05, 0.4, 0.27, 0.08)
                    Label { anchors.centerIn: parent; text: modelData.reversal ? "\u21B6" : "\u25A4"; color: modelData.reversal ? "#D32F2F" : "#0D6646"; font.pixelSize: 16 }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    AppText { objectName: "paymentTitle-" + index; text: modelData.title; font.weight: Font.DemiBold; Layout.fillWidth: true }
                    AppText { text: modelData.detail; color: "#757575"; size: 12; Layout.fillWidth: true }
                }
                ColumnLayout {
                    spacing: 0
                    AppText { Layout.alignment: Qt.AlignRight; objectName: "paymentAmount-" + index; text: modelData.amount; font.weight: Font.DemiBold
                              color: !modelData.completed ? "#9E9E9E" : modelData.reversal ? "#D32F2F" : "#0D6646"; font.strikeout: !modelData.completed }
                    ToolButton {
                        objectName: "voidPayment-" + index
                        visible: modelData.canVoid
                        Layout.alignment: Qt.AlignRight
                        Layout.preferredHeight: 44
                        text: "Void payment"
                        font.pixelSize: 12
                        palette.buttonText: "#D32F2F"
                        onClicked: panel.controller.voidPayment(modelData.id)
                    }
                }
            }
        }
    }
}
