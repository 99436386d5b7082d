import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// Minus, the quantity (a tap edits it) and plus, framed. The minus shows a bin
// when one more tap removes the line.
Rectangle {
    id: stepper
    property real quantity: 1
    property string text: String(quantity)
    property string namePrefix: ""
    signal minus()
    signal plus()
    signal edit()
    implicitWidth: row.implicitWidth + 2
    implicitHeight: 46
    radius: Theme.radiusControl
    color: Theme.surface
    border.color: Theme.border
    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 1
        spacing: 0
        ToolButton {
            focusPolicy: Qt.NoFocus
            objectName: stepper.namePrefix + "minus"
            implicitWidth: 44
            implicitHeight: 44
            text: stepper.quantity <= 1 ? "\u2715" : "\u2212"
            font.pixelSize: stepper.quantity <= 1 ? 15 : 20
            ToolTip.text: stepper.quantity <= 1 ? "Remove" : "One less"
            ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs; ToolTip.visible: hovered
            onClicked: stepper.minus()
        }
        ToolButton {
            focusPolicy: Qt.NoFocus
            objectName: stepper.namePrefix + "quantity"
            implicitWidth: Math.max(44, quantityLabel.implicitWidth + 12)
            implicitHeight: 44
            ToolTip.text: "Tap to edit quantity"
            ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs; ToolTip.visible: hovered
            contentItem: Label {
                id: quantityLabel
                text: stepper.text
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: Theme.fontSubtitle
                font.weight: Font.Bold
                color: Theme.textPrimary
            }
            onClicked: stepper.edit()
        }
        ToolButton {
            focusPolicy: Qt.NoFocus
            objectName: stepper.namePrefix + "plus"
            implicitWidth: 44
            implicitHeight: 44
            text: "+"
            font.pixelSize: Theme.fontTitleLarge
            ToolTip.text: "One more"
            ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs; ToolTip.visible: hovered
            onClicked: stepper.plus()
        }
    }
}
