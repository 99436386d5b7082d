import QtQuick
import QtQuick.Controls
import Ravelto.Core

// The fulfilment stepper: round markers joined by lines, a label under each.
// Each stage takes an equal share of at least 60 px; below that the row
// scrolls sideways and keeps the current stage in the middle. A stage whose
// share is under 94 px shows its short label.
Item {
    id: stepper
    objectName: "fulfillment-progress"
    // [{title, shortLabel, icon, state: "completed" | "current" | "upcoming", accessibleName}]
    property var stages: []
    property int currentIndex: 0
    readonly property color accent: Theme.brand
    readonly property int count: Math.max(1, stages.length)
    readonly property real contentWidth: Math.max(width, count * 60)
    readonly property bool scrolls: contentWidth > width + 0.5
    readonly property real share: contentWidth / count
    readonly property bool compact: share < 94
    // The width and index the scroll position was last centred for.
    property real centredWidth: -1
    property int centredIndex: -1

    implicitHeight: steps.implicitHeight + (scrolls ? 12 : 0)
    Accessible.role: Accessible.List
    Accessible.name: "Order progress"

    function centre() {
        if (width === centredWidth && currentIndex === centredIndex) return
        centredWidth = width
        centredIndex = currentIndex
        const extent = Math.max(0, contentWidth - width)
        const target = (currentIndex + 0.5) * contentWidth / count - width / 2
        view.contentX = Math.max(0, Math.min(extent, target))
    }
    onWidthChanged: Qt.callLater(centre)
    onCurrentIndexChanged: Qt.callLater(centre)
    Component.onCompleted: Qt.callLater(centre)

    Flickable {
        id: view
        objectName: "fulfillment-progress-view"
        anchors.fill: parent
        contentWidth: stepper.contentWidth
        contentHeight: steps.implicitHeight
        flickableDirection: Flickable.HorizontalFlick
        interactive: stepper.scrolls
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.horizontal: ScrollBar {
            objectName: "fulfillment-progress-bar"
            policy: stepper.scrolls ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }
        Row {
            id: steps
            Repeater {
                model: stepper.stages
                delegate: Item {
                    id: step
                    required property var modelData
                    required property int index
                    readonly property bool done: modelData.state === "completed"
                    readonly property bool current: modelData.state === "current"
                    objectName: "fulfillment-step-" + index
                    width: stepper.share
                    implicitHeight: marker.height + 6 + label.implicitHeight
                    height: implicitHeight
                    Accessible.role: Accessible.ListItem
                    Accessible.name: modelData.accessibleName
                    Accessible.selected: current
                    Rectangle {
                        visible: step.index > 0
                        x: 0; y: marker.height / 2 - 1
                        width: step.width / 2 - marker.width / 2
                        height: 2
                        color: step.done || step.current ? stepper.accent : Theme.border
                    }
                    Rectangle {
                        visible: step.index < stepper.stages.length - 1
                        x: step.width / 2 + marker.width / 2; y: marker.height / 2 - 1
                        width: step.width / 2 - marker.width / 2
                        height: 2
                        color: step.done ? stepper.accent : Theme.border
                    }
                    Rectangle {
                        id: marker
                        x: (step.width - width) / 2
                        width: 28; height: 28; radius: Theme.radiusCard
                        color: step.done ? stepper.accent : step.current ? Theme.warningFill : Theme.surfaceMuted
                        border.width: step.done ? 0 : 1
                        border.color: step.current ? Theme.warning : Theme.borderStrong
                        Label {
                            anchors.centerIn: parent
                            text: step.modelData.icon
                            font.pixelSize: Theme.fontBody
                            color: step.done ? Theme.onBrand : step.current ? Theme.warning : Theme.textDisabled
                            Accessible.ignored: true
                        }
                    }
                    Label {
                        id: label
                        objectName: "fulfillment-step-label-" + step.index
                        y: marker.height + 6
                        x: 2
                        width: step.width - 4
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: stepper.compact ? step.modelData.shortLabel : step.modelData.title
                        font.pixelSize: stepper.compact ? 11 : 12
                        lineHeight: 1.35
                        font.weight: step.current ? Font.Medium : Font.Normal
                        color: step.done || step.current ? Theme.textPrimary : Theme.textDisabled
                        Accessible.ignored: true
                    }
                }
            }
        }
    }
}
