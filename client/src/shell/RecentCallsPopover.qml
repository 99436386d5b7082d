import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The recent calls in a speech bubble under the caller-ID button: newest
// first, 50 at a time, with one action per call. Closes with the customer
// chosen for a phone order (its map), "new" for a new phone order,
// "settings" for the caller-ID settings, or nothing (a tap outside).
Popup {
    id: popover
    objectName: "recentCallsPopover"
    property int dialogId: 0
    property var result: undefined
    property var calls            // RecentCallsController
    property real panelX: 16
    property real panelY: 64
    property real panelWidth: 460
    property real panelHeight: 540
    property real arrowX: 40

    parent: Overlay.overlay
    modal: true
    focus: true
    visible: true
    x: panelX
    y: panelY
    width: panelWidth
    height: panelHeight
    padding: 0
    topPadding: 11
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    Overlay.modal: Rectangle { color: "transparent"; Accessible.name: "Close recent calls" }
    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Helpers.reduceMotion ? 0 : 180; easing.type: Easing.OutCubic } }

    function finish(value) {
        result = value
        close()
    }
    onClosed: Ui.closeDialog(dialogId, result)
    Connections {
        target: Ui
        function onCloseRequested(id, value) {
            if (id === popover.dialogId && popover.visible) popover.finish(value)
        }
    }
    Connections {
        target: popover.calls
        function onChosen(customer) { popover.finish(customer) }
    }
    Component.onCompleted: if (calls) calls.reload()

    // The bubble: a rounded body from 11 px down, with an arrow up to the button.
    background: Canvas {
        id: bubble
        property real arrow: popover.arrowX
        onArrowChanged: requestPaint()
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const L = 0.5, T = 0.5, R = width - 0.5, B = height - 0.5, a = arrow, r = 20
            ctx.beginPath()
            ctx.moveTo(L + r, T + 11)
            ctx.lineTo(L + a - 12, T + 11)
            ctx.bezierCurveTo(L + a - 6, T + 11, L + a - 3, T, L + a, T)
            ctx.bezierCurveTo(L + a + 3, T, L + a + 6, T + 11, L + a + 12, T + 11)
            ctx.lineTo(R - r, T + 11)
            ctx.arcTo(R, T + 11, R, T + 11 + r, r)
            ctx.lineTo(R, B - r)
            ctx.arcTo(R, B, R - r, B, r)
            ctx.lineTo(L + r, B)
            ctx.arcTo(L, B, L, B - r, r)
            ctx.lineTo(L, T + 11 + r)
            ctx.arcTo(L, T + 11, L + r, T + 11, r)
            ctx.closePath()
            ctx.fillStyle = Theme.surface
            ctx.fill()
            ctx.lineWidth = 1
            ctx.strokeStyle = Theme.outline
            ctx.stroke()
        }
    }

    contentItem: ColumnLayout {
        spacing: 0
        // ---- header ----
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: Theme.spacingLg
            Layout.rightMargin: Theme.spacingSm
            Layout.topMargin: Theme.spacingSm
            spacing: Theme.spacingSm
            Label { text: "Recent calls"; font.pixelSize: Theme.fontSubtitle; font.weight: Font.Bold; color: Theme.textPrimary }
            Rectangle { width: 8; height: 8; radius: Theme.radiusXs; color: Theme.successBright }
            Label { text: "Calls on"; font.pixelSize: Theme.fontSmall; color: Theme.textSecondary; Layout.fillWidth: true }
            ToolButton {
                objectName: "refreshCalls"
                implicitWidth: 44
                implicitHeight: 44
                text: "\u21BB"
                enabled: !popover.calls.loading
                ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs; ToolTip.visible: hovered
                ToolTip.text: "Refresh calls"
                Accessible.name: "Refresh calls"
                onClicked: popover.calls.reload()
            }
        }
        // ---- body ----
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Label {
                objectName: "callsUnavailable"
                anchors.centerIn: parent
                visible: !popover.calls.allowed
                text: "Calls are unavailable for this session."
                color: Theme.textSecondary
            }
            Label {
                objectName: "callsEmpty"
                anchors.centerIn: parent
                visible: popover.calls.allowed && popover.calls.calls.length === 0 && !popover.calls.loading && !popover.calls.failed
                text: "Incoming calls will appear here."
                color: Theme.textSecondary
            }
            ColumnLayout {
                anchors.fill: parent
                visible: popover.calls.allowed && (popover.calls.calls.length > 0 || popover.calls.loading || popover.calls.failed)
                spacing: 0
                ProgressBar {
                    objectName: "callsLoading"
                    Layout.fillWidth: true
                    visible: popover.calls.loading
                    indeterminate: true
                    Accessible.name: "Loading calls"
                }
                RowLayout {
                    visible: popover.calls.failed
                    Layout.fillWidth: true
                    Layout.leftMargin: Theme.spacingLg
                    Layout.rightMargin: Theme.spacingLg
                    Label { objectName: "callsFailed"; text: "Could not load calls. Check the POS connection."; color: Theme.error; wrapMode: Text.Wrap; Layout.fillWidth: true }
                    Button { objectName: "callsTryAgain"; text: "Try again"; implicitHeight: 44; onClicked: popover.calls.retry() }
                }
                ListView {
                    id: list
                    objectName: "callList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: popover.calls.calls
                    // Drawn while there are more calls than the bubble shows.
                    ScrollBar.vertical: ScrollBar {
                        objectName: "callListScrollBar"
                        policy: list.contentHeight > list.height + 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                    }
                    delegate: ItemDelegate {
                        id: row
                        required property var modelData
                        required property int index
                        objectName: "call-" + modelData.id
                        width: ListView.view.width
                        height: 64
                        hoverEnabled: false
                        contentItem: RowLayout {
                            spacing: Theme.spacingMd
                            Rectangle {
                                width: 40; height: 40; radius: Theme.radiusXl
                                color: row.modelData.hasCustomer ? Theme.brandTint : Theme.divider
                                Label {
                                    anchors.centerIn: parent
                                    text: row.modelData.hasCustomer ? row.modelData.initials : "\u263A"
                                    textFormat: Text.PlainText
                                    font.weight: Font.Bold
                                    color: row.modelData.hasCustomer ? Theme.brand : Theme.textMuted
                                }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: Theme.spacingXxs
                                Label {
                                    Layout.fillWidth: true
                                    text: row.modelData.title
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    font.weight: Font.DemiBold
                                    color: Theme.textPrimary
                                }
                                RowLayout {
                                    spacing: 6
                                    Label {
                                        text: row.modelData.status === "missed" ? "\u21B7" : "\u2199"
                                        color: row.modelData.statusColor
                                        ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs; ToolTip.visible: statusHover.hovered
                                        ToolTip.text: row.modelData.statusText
                                        Accessible.name: row.modelData.statusText
                                        HoverHandler { id: statusHover }
                                    }
                                    Label {
                                        Layout.fillWidth: true
                                        text: row.modelData.subtitle
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        font.pixelSize: Theme.fontSmall
                                        color: Theme.textSecondary
                                    }
                                }
                            }
                            GlossyButton {
                                objectName: "startOrder-" + row.modelData.id
                                visible: popover.calls.mayWriteOrders && row.modelData.hasCustomer
                                variant: "outline"
                                backgroundColor: Theme.surface
                                foregroundColor: Theme.brand
                                label: "Start order"
                                nominalHeight: 46
                                enabled: !popover.calls.busy
                                ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs; ToolTip.visible: hovered
                                ToolTip.text: "Start order"
                                onTriggered: popover.calls.choose(row.index)
                            }
                            GlossyButton {
                                objectName: "addCallerCustomer-" + row.modelData.id
                                visible: popover.calls.mayWriteOrders && popover.calls.mayWriteCustomers
                                         && !row.modelData.hasCustomer && row.modelData.canAdd
                                variant: "outline"
                                backgroundColor: Theme.surface
                                foregroundColor: Theme.brand
                                iconText: "+"
                                label: ""
                                nominalHeight: 46
                                contentPadding: 12
                                implicitWidth: 46
                                enabled: !popover.calls.busy
                                ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs; ToolTip.visible: hovered
                                ToolTip.text: "Add customer"
                                Accessible.name: "Add customer"
                                onTriggered: popover.calls.addCustomer(row.index)
                            }
                            GlossyButton {
                                objectName: "chooseCustomer-" + row.modelData.id
                                visible: popover.calls.mayWriteOrders && !row.modelData.hasCustomer
                                variant: "outline"
                                backgroundColor: Theme.surface
                                foregroundColor: Theme.brand
                                label: "Choose customer"
                                nominalHeight: 46
                                enabled: !popover.calls.busy && popover.calls.mayWriteCustomers
                                ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs; ToolTip.visible: hovered
                                ToolTip.text: "Choose customer"
                                onTriggered: popover.calls.choose(row.index)
                            }
                        }
                        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border }
                    }
                    footer: Item {
                        width: list.width
                        height: popover.calls.hasMore ? 56 : 0
                        Button {
                            objectName: "loadOlderCalls"
                            anchors.centerIn: parent
                            visible: popover.calls.hasMore
                            implicitHeight: 44
                            text: "Load older calls"
                            enabled: !popover.calls.loading
                            onClicked: popover.calls.loadOlder()
                        }
                    }
                }
            }
        }
        // ---- footer ----
        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Theme.border }
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: Theme.spacingMd
            spacing: Theme.spacingSm
            GlossyButton {
                objectName: "newPhoneOrder"
                Layout.fillWidth: true
                label: "New phone order"
                iconText: "+"
                nominalHeight: 46
                enabled: popover.calls.allowed && popover.calls.mayWriteOrders
                onTriggered: popover.finish("new")
            }
            GlossyButton {
                objectName: "callerIdSettings"
                visible: popover.calls.mayManageSettings
                variant: "outline"
                backgroundColor: Theme.surface
                foregroundColor: Theme.brand
                label: "\u2699"
                nominalHeight: 46
                ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs; ToolTip.visible: hovered
                ToolTip.text: "Caller ID settings"
                Accessible.name: "Caller ID settings"
                onTriggered: popover.finish("settings")
            }
        }
    }
}
