import QtQuick
import QtQuick.Layouts
import Ravelto.Core

// One figure of the refund preview: its label on the left, its amount ("AED 17.10",
// or "—" until the server has answered) on the right. `name` (the label unless given)
// names the row's texts "previewLabel-" and "preview-" + name.
// Placed by anchors, not by a row layout: the two texts stand in their places in the
// very frame the figures change, with no layout pass to wait for. An amount too long to
// stand beside its label goes onto the line below it, still on the right.
Item {
    id: row
    property string label: ""
    property string name: label
    property string amountText: ""
    readonly property real gap: Theme.spacingSm
    readonly property bool stacked: labelText.implicitWidth + gap + amount.implicitWidth > width
    objectName: "previewRow-" + name
    Layout.fillWidth: true
    implicitWidth: labelText.implicitWidth + gap + amount.implicitWidth
    implicitHeight: stacked ? labelText.implicitHeight + amount.implicitHeight
                            : Math.max(labelText.implicitHeight, amount.implicitHeight)
    AppText {
        id: labelText
        objectName: "previewLabel-" + row.name
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.topMargin: row.stacked ? 0 : (row.height - height) / 2
        width: Math.min(implicitWidth, row.width)
        text: row.label
        size: Theme.fontLabel
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
    }
    AppText {
        id: amount
        objectName: "preview-" + row.name
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: row.stacked ? 0 : (row.height - height) / 2
        width: Math.min(implicitWidth, row.width)
        text: row.amountText
        font.weight: Font.DemiBold
        wrapMode: Text.NoWrap
        elide: Text.ElideLeft
        horizontalAlignment: Text.AlignRight
    }
}
