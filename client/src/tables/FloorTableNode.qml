import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// One table on the floor plan: its body shaped like the table, its chairs, its
// number, state badge and two lines, coloured by its state. A tap is handed to
// the plan; in edit mode the node is held on press and dragged in table
// coordinates (`planLayer` is the plan's node layer).
Item {
    id: node
    required property var model
    required property var plan
    required property Item planLayer
    readonly property string tableId: model.id
    objectName: "floorTable-" + model.number
    x: model.x
    y: model.y
    width: model.width
    height: model.height
    z: model.held ? 1 : 0
    scale: model.held ? 1.04 : 1.0
    Behavior on scale { NumberAnimation { duration: 120 } }

    component Badge: Rectangle {
        property alias text: badgeLabel.text
        property alias textColor: badgeLabel.color
        implicitWidth: badgeLabel.implicitWidth + 16
        implicitHeight: badgeLabel.implicitHeight + 6
        radius: 20
        Text {
            id: badgeLabel
            anchors.centerIn: parent
            font.family: Theme.fontFamily; font.pixelSize: 12; font.weight: Font.Bold
        }
    }
    component DetailLine: Row {
        property alias text: detailText.text
        property alias amount: detailAmount.amount
        property alias showsAmount: detailAmount.visible
        property color textColor
        spacing: 0
        Text {
            id: detailText
            font.family: Theme.fontFamily; font.pixelSize: 13
            color: parent.textColor; opacity: 0.9
        }
        CurrencyText {
            id: detailAmount
            size: 13; symbolSize: 11; fontWeight: Font.Medium
            color: parent.textColor; opacity: 0.9
        }
    }

    Repeater {
        model: node.model.chairs
        delegate: Rectangle {
            required property var modelData
            x: modelData.x; y: modelData.y; width: modelData.width; height: modelData.height
            radius: 6.5
            rotation: modelData.rotation
            color: node.model.chairColor
        }
    }
    Rectangle {
        // the body's shadow
        x: node.model.bodyX; y: node.model.bodyY + (node.model.held ? 8 : 2)
        width: node.model.bodyWidth; height: node.model.bodyHeight
        radius: node.model.round ? width / 2 : 22
        color: Theme.shadow
        opacity: node.model.held ? 1 : 0.6
    }
    Rectangle {
        id: body
        x: node.model.bodyX; y: node.model.bodyY
        width: node.model.bodyWidth; height: node.model.bodyHeight
        radius: node.model.round ? width / 2 : 22
        color: node.model.fillColor
        border.color: node.model.borderColor
        border.width: 3

        // A box: number and badge on top, the two lines at the bottom.
        ColumnLayout {
            visible: !node.model.round
            anchors.fill: parent
            anchors.leftMargin: 20; anchors.topMargin: 16; anchors.rightMargin: 14; anchors.bottomMargin: 14
            spacing: 0
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Text {
                    objectName: "floorTableNumber-" + node.model.number
                    text: node.model.number
                    Layout.maximumWidth: body.width - 34 - 24 - 70
                    fontSizeMode: Text.HorizontalFit; minimumPixelSize: 12
                    font.family: Theme.fontFamily; font.pixelSize: 30; font.weight: Font.ExtraBold
                    color: node.model.numberColor
                }
                Badge { objectName: "floorTableBadge-" + node.model.number; text: node.model.badge; color: node.model.badgeColor; textColor: node.model.badgeTextColor }
                Item { Layout.fillWidth: true }
            }
            Item { Layout.fillHeight: true }
            Text {
                objectName: "floorTableMain-" + node.model.number
                Layout.fillWidth: true
                text: node.model.mainLine
                // Shrunk to fit before it is cut: "2 orders · 12 items" on a four-seat table.
                fontSizeMode: Text.HorizontalFit; minimumPixelSize: 10
                elide: Text.ElideRight; maximumLineCount: 1
                font.family: Theme.fontFamily; font.pixelSize: 15; font.weight: Font.Bold
                color: node.model.textColor
            }
            Item { implicitHeight: 4 }
            DetailLine { objectName: "floorTableDetail-" + node.model.number; text: node.model.detailLine; amount: node.model.amount; showsAmount: node.model.showsAmount; textColor: node.model.textColor }
        }
        // A circle: everything centred in one column.
        Column {
            visible: node.model.round
            anchors.centerIn: parent
            width: parent.width * 0.74
            spacing: 0
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: node.model.number
                width: Math.min(implicitWidth, parent.width); horizontalAlignment: Text.AlignHCenter
                fontSizeMode: Text.HorizontalFit; minimumPixelSize: 12
                font.family: Theme.fontFamily; font.pixelSize: 30; font.weight: Font.ExtraBold
                color: node.model.numberColor
            }
            Item { width: 1; height: 6 }
            Badge { anchors.horizontalCenter: parent.horizontalCenter; text: node.model.badge; color: node.model.badgeColor; textColor: node.model.badgeTextColor }
            Item { width: 1; height: 8 }
            Text {
                objectName: "floorTableMainRound-" + node.model.number
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, parent.width); horizontalAlignment: Text.AlignHCenter
                text: node.model.mainLine
                // Shrunk to fit before it is cut: "2 orders · 12 items" on a four-seat table.
                fontSizeMode: Text.HorizontalFit; minimumPixelSize: 10
                elide: Text.ElideRight; maximumLineCount: 1
                font.family: Theme.fontFamily; font.pixelSize: 15; font.weight: Font.Bold
                color: node.model.textColor
            }
            Item { width: 1; height: 2 }
            DetailLine { anchors.horizontalCenter: parent.horizontalCenter; text: node.model.detailLine; amount: node.model.amount; showsAmount: node.model.showsAmount; textColor: node.model.textColor }
        }
    }

    MouseArea {
        id: touch
        objectName: "floorTableTouch-" + node.model.number
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: !node.plan.editMode ? Qt.PointingHandCursor : node.model.held ? Qt.ClosedHandCursor : Qt.OpenHandCursor
        property point pressPoint
        property bool dragging: false
        property bool dropped: false
        onPressed: (mouse) => {
            pressPoint = mapToItem(node.planLayer, mouse.x, mouse.y)
            dragging = false
            dropped = false
            node.plan.press(node.tableId)
        }
        onPositionChanged: (mouse) => {
            if (!pressed || !node.plan.editMode) return
            const p = mapToItem(node.planLayer, mouse.x, mouse.y)
            if (!dragging) {
                const travel = Math.hypot(p.x - pressPoint.x, p.y - pressPoint.y) * node.plan.scale
                if (travel < Qt.styleHints.startDragDistance) return
                dragging = true
                node.plan.dragStart(node.tableId, pressPoint.x, pressPoint.y)
            }
            node.plan.dragMove(node.tableId, p.x, p.y)
        }
        onReleased: if (dragging) { dragging = false; dropped = true; node.plan.dragEnd(node.tableId) }
        // A drop is no tap.
        onClicked: if (!dropped) node.plan.tap(node.tableId)
        onCanceled: { dragging = false; node.plan.cancelHold() }
    }
}
