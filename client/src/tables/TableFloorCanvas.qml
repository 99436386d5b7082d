import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The floor plan of one section on a large dotted canvas that pans and zooms
// (drag the background, turn the wheel, or the zoom buttons), with the status
// summary in the top-right corner and, in edit mode, a hint. `plan` is the
// page's FloorPlanController, which owns every number shown here.
Item {
    id: view
    objectName: "floorPlan"
    property var plan: null
    clip: true

    component ZoomButton: ToolButton {
        implicitWidth: Theme.touchTarget; implicitHeight: Theme.touchTarget
        font.pixelSize: Theme.fontTitle
        ToolTip.visible: hovered; ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs
        background: Rectangle { radius: Theme.radiusControl; color: Theme.surface; border.color: Theme.border }
    }

    onWidthChanged: if (plan) plan.setViewport(width, height)
    onHeightChanged: if (plan) plan.setViewport(width, height)
    Component.onCompleted: if (plan) plan.setViewport(width, height)

    Rectangle { anchors.fill: parent; color: Theme.floorBackground }

    // Panning by dragging the background, zooming by the wheel about the pointer. It lies
    // under the nodes, so a press on a table is the table's; a held table stops panning.
    MouseArea {
        objectName: "floorPanArea"
        anchors.fill: parent
        enabled: view.plan.heldId === ""
        cursorShape: pressed ? Qt.ClosedHandCursor : Qt.ArrowCursor
        property point last
        onPressed: (mouse) => last = Qt.point(mouse.x, mouse.y)
        onPositionChanged: (mouse) => {
            view.plan.panBy(mouse.x - last.x, mouse.y - last.y)
            last = Qt.point(mouse.x, mouse.y)
        }
        onWheel: (wheel) => view.plan.wheelZoom(wheel.angleDelta.y / 120, wheel.x, wheel.y)
    }

    FloorDotGrid {
        // The grid: a dot at every 24 units inside the canvas, drawn as the view shows it.
        anchors.fill: parent
        canvasWidth: view.plan.canvasWidth
        canvasHeight: view.plan.canvasHeight
        viewScale: view.plan.scale
        viewX: view.plan.tx
        viewY: view.plan.ty
    }

    Item {
        id: content
        width: view.plan.canvasWidth
        height: view.plan.canvasHeight
        transformOrigin: Item.TopLeft
        transform: [
            Scale { xScale: view.plan.scale; yScale: view.plan.scale },
            Translate { x: view.plan.tx; y: view.plan.ty }
        ]
        Item {
            id: nodeLayer
            x: 48; y: 48
            width: content.width - 96; height: content.height - 96
            Repeater {
                model: view.plan.nodes
                delegate: FloorTableNode { plan: view.plan; planLayer: nodeLayer }
            }
        }
    }

    AppText {
        objectName: "floorEmpty"
        visible: view.plan.isEmpty
        anchors.centerIn: parent
        text: "No tables in this section."
        color: Theme.textSecondary
        size: Theme.fontSubtitle
    }

    Rectangle {
        objectName: "floorHint"
        visible: view.plan.showHint
        x: 16; y: 16
        implicitWidth: hintRow.implicitWidth + 24
        implicitHeight: hintRow.implicitHeight + 16
        radius: Theme.radiusControl
        color: Theme.surface
        border.color: Theme.border
        Row {
            id: hintRow
            anchors.centerIn: parent
            spacing: Theme.spacingSm
            Label { text: "\u2725"; color: Theme.textSecondary; font.pixelSize: Theme.fontBody }
            AppText { text: "Drag tables to arrange them \u00B7 Tap to edit"; size: Theme.fontLabel }
        }
    }

    Rectangle {
        objectName: "floorSummary"
        anchors.top: parent.top; anchors.right: parent.right
        anchors.topMargin: 12; anchors.rightMargin: 12
        implicitWidth: chips.implicitWidth + 20
        implicitHeight: chips.implicitHeight + 14
        radius: Theme.radiusControl
        color: Theme.floorPanel
        Row {
            id: chips
            anchors.centerIn: parent
            spacing: Theme.spacingMd
            Repeater {
                model: view.plan.summary
                delegate: Row {
                    required property var modelData
                    required property int index
                    spacing: 6
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 12; height: 12; radius: 3
                        color: modelData.fill
                        border.color: modelData.border; border.width: 1.5
                    }
                    AppText { objectName: "floorSummaryChip-" + index; text: modelData.text; size: Theme.fontLabel; font.weight: Font.DemiBold }
                }
            }
        }
    }

    Row {
        anchors.right: parent.right; anchors.bottom: parent.bottom
        anchors.rightMargin: 16; anchors.bottomMargin: 16
        spacing: Theme.spacingSm
        ZoomButton { objectName: "floorZoomOut"; text: "\u2212"; ToolTip.text: "Zoom out"; onClicked: view.plan.zoomOut() }
        ZoomButton { objectName: "floorZoomIn"; text: "+"; ToolTip.text: "Zoom in"; onClicked: view.plan.zoomIn() }
        ZoomButton { objectName: "floorFit"; text: "\u2922"; ToolTip.text: "Fit all tables"; onClicked: view.plan.fitAll() }
    }
}
