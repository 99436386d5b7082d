import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// One order of the orders table; a tap anywhere opens its details.
Rectangle {
    id: row
    required property int index
    required property string label
    required property string tableText
    required property string customer
    required property string typeLabel
    required property color typeColor
    required property string statusIcon
    required property string statusLine
    required property color statusColor
    required property string paymentLine
    required property color paymentColor
    required property string timeText
    required property string dateText
    required property string staff
    required property string totalText
    required property bool canEdit
    property var controller
    property var table
    objectName: "orderRow-" + index
    height: 56
    color: index % 2 === 0 ? Theme.surface : Theme.inputFill

    readonly property var statusGlyphs: ({ paid: "\u2714", partial: "\u25D0", refunded: "\u21B6", voided: "\u2298", none: "\u25CB" })

    MouseArea { anchors.fill: parent; onClicked: row.controller.viewOrder(row.index) }

    Row {
        anchors.fill: parent
        anchors.leftMargin: Theme.spacingMd
        // Order
        Column {
            width: row.table.columnWidth(2) ; anchors.verticalCenter: parent.verticalCenter
            Label { width: parent.width - 12; text: row.label; textFormat: Text.PlainText; font.weight: Font.Bold; font.pixelSize: Theme.fontBody; elide: Text.ElideRight }
            Label { visible: row.tableText !== ""; width: parent.width - 12; text: row.tableText; textFormat: Text.PlainText; font.pixelSize: Theme.fontSmall; color: Theme.textSecondary; elide: Text.ElideRight }
        }
        Label { width: row.table.columnWidth(3); anchors.verticalCenter: parent.verticalCenter; rightPadding: Theme.spacingMd; text: row.customer; textFormat: Text.PlainText
                wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight; font.pixelSize: Theme.fontBody }
        Item {
            width: row.table.columnWidth(2); height: parent.height
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(typeText.implicitWidth + 20, parent.width - 12); height: 28; radius: Theme.radiusCard
                color: Qt.rgba(row.typeColor.r, row.typeColor.g, row.typeColor.b, 0.1)
                Label { id: typeText; anchors.centerIn: parent; width: Math.min(implicitWidth, parent.width - 16); text: row.typeLabel; textFormat: Text.PlainText; color: row.typeColor; font.pixelSize: Theme.fontLabel; font.weight: Font.DemiBold; elide: Text.ElideRight }
            }
        }
        Row {
            width: row.table.columnWidth(3); anchors.verticalCenter: parent.verticalCenter; spacing: 6
            Label { text: row.statusGlyphs[row.statusIcon] || "\u25CB"; font.pixelSize: Theme.fontSubtitle; color: row.paymentColor; width: 18; anchors.verticalCenter: parent.verticalCenter }
            Column {
                width: parent.width - 36
                Label { objectName: "statusLine-" + row.index; width: parent.width; text: row.statusLine; textFormat: Text.PlainText; color: row.statusColor; font.pixelSize: Theme.fontBody; font.weight: Font.DemiBold; elide: Text.ElideRight }
                Label { objectName: "paymentLine-" + row.index; width: parent.width; text: row.paymentLine; textFormat: Text.PlainText; color: row.paymentColor; font.pixelSize: Theme.fontSmall; elide: Text.ElideRight }
            }
        }
        Column {
            width: row.table.columnWidth(3); anchors.verticalCenter: parent.verticalCenter
            Label { text: row.timeText; textFormat: Text.PlainText; font.pixelSize: Theme.fontBody }
            Label { text: row.dateText; textFormat: Text.PlainText; font.pixelSize: Theme.fontSmall; color: Theme.textSecondary }
        }
        Label { width: row.table.columnWidth(2); anchors.verticalCenter: parent.verticalCenter; rightPadding: Theme.spacingMd; text: row.staff; textFormat: Text.PlainText
                wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight; font.pixelSize: Theme.fontLabel }
        Label {
            objectName: "orderTotal-" + row.index
            width: row.table.columnWidth(2); height: parent.height; rightPadding: Theme.spacingMd
            verticalAlignment: Text.AlignVCenter
            text: row.totalText; textFormat: Text.PlainText; font.weight: Font.Bold; font.pixelSize: Theme.fontSubtitle
            // A large amount shrinks to fit its column rather than being cut.
            fontSizeMode: Text.HorizontalFit; minimumPixelSize: Theme.fontSmall
        }
        Row {
            width: 190; anchors.verticalCenter: parent.verticalCenter; spacing: Theme.spacingXs
            ToolButton { objectName: "viewOrder-" + row.index; height: 44; text: "\u25C9 View"; font.pixelSize: Theme.fontLabel; onClicked: row.controller.viewOrder(row.index) }
            ToolButton { objectName: "editOrder-" + row.index; visible: row.canEdit; height: 44; text: "\u270E Edit"; font.pixelSize: Theme.fontLabel; onClicked: row.controller.editOrder(row.index) }
        }
    }
}
