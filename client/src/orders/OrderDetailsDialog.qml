import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// One order's details: header (type, number, status, print, more actions,
// close), progress or void banner, notices, the items and payments beside the
// overview, and the footer with the amount summary and the status buttons.
// Everything shown is worded by the controller's `view`.
DialogFrame {
    id: dialog
    objectName: "orderDetailsDialog"
    property var controller: null
    readonly property var v: controller ? controller.view : ({})
    readonly property color accent: Theme.brand
    readonly property color danger: Theme.danger
    readonly property color muted: Theme.textMuted
    width: Math.min(1160, parent ? parent.width - 48 : 1160)
    height: Math.min(900, parent ? parent.height - 48 : 700)
    padding: 0
    onAboutToHide: if (controller) controller.markClosed()

    contentItem: Item {
        BusyIndicator {
            objectName: "orderDetailsSpinner"
            anchors.centerIn: parent
            visible: !dialog.controller || dialog.controller.loading
            running: visible
        }
        ColumnLayout {
            anchors.fill: parent
            visible: dialog.controller && !dialog.controller.loading
            spacing: 0

            // ---- header ----
            RowLayout {
                Layout.fillWidth: true
                Layout.margins: Theme.spacingLg
                spacing: Theme.spacingMd
                Rectangle {
                    Layout.preferredWidth: 44; Layout.preferredHeight: 44; radius: Theme.radius
                    color: Theme.brandWash
                    Label { anchors.centerIn: parent; font.pixelSize: Theme.fontTitleLarge; color: dialog.accent
                            text: dialog.v.typeKind === "delivery" ? "\u27A4" : dialog.v.typeKind === "pickup" ? "\u25A3" : "\u2302" }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: Theme.spacingXs
                    Flow {
                        Layout.fillWidth: true
                        spacing: Theme.spacingSm
                        AppText { objectName: "orderDetailsTitle"; text: dialog.v.title || ""; size: Theme.fontTitleLarge; font.weight: Font.Bold; wrapMode: Text.NoWrap }
                        OrderPill { text: dialog.v.typeLabel || ""; foreground: Theme.textPrimary; fill: Theme.divider }
                        OrderPill { objectName: "orderStatusPill"; text: dialog.v.statusLabel || ""; foreground: dialog.v.statusColor || Theme.neutral; dot: true
                                    fill: Qt.rgba(foreground.r, foreground.g, foreground.b, 0.1) }
                    }
                    AppText { objectName: "orderDetailsSubtitle"; text: dialog.v.subtitle || ""; color: dialog.muted; size: Theme.fontLabel; Layout.fillWidth: true }
                }
                GlossyButton {
                    objectName: "printReceipt"
                    Layout.preferredWidth: implicitWidth
                    Layout.minimumWidth: implicitWidth
                    variant: "outline"
                    backgroundColor: Theme.surface
                    foregroundColor: Theme.brand
                    label: "Print"
                    nominalHeight: 46
                    loading: dialog.controller ? dialog.controller.printing : false
                    onTriggered: dialog.controller.print()
                }
                ToolButton {
                    id: moreButton
                    objectName: "moreActions"
                    Layout.preferredWidth: 46; Layout.preferredHeight: 46
                    ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs; ToolTip.visible: hovered; ToolTip.text: "More actions"
                    onClicked: moreMenu.open()
                    contentItem: Item {
                        Label { anchors.centerIn: parent; visible: !(dialog.controller && dialog.controller.refreshing); text: "\u22EE"; font.pixelSize: Theme.fontHeadline }
                        BusyIndicator { anchors.centerIn: parent; visible: dialog.controller && dialog.controller.refreshing; running: visible; width: 22; height: 22 }
                    }
                    background: Rectangle { radius: Theme.radiusControl; color: Theme.surface; border.color: Theme.border }
                    AppMenu {
                        id: moreMenu
                        onAboutToShow: parent.ToolTip.hide()  // the opener's tip would stay, or open after its delay, over the menu
                        y: moreButton.height
                        width: 300
                        OrderMenuEntry { objectName: "menuRefresh"; label: "Refresh"; hint: "Load the latest order details"; glyph: "\u21BB"
                                         enabled: !(dialog.controller && dialog.controller.busy); onTriggered: dialog.controller.refresh() }
                        OrderMenuEntry { objectName: "menuRefund"; visible: dialog.v.refundPresent === true; height: visible ? implicitHeight : 0
                                         label: "Refund"; hint: dialog.v.refundHint || ""; glyph: "\u21B6"; tint: dialog.danger
                                         enabled: dialog.v.refundEnabled === true; onTriggered: dialog.controller.refund() }
                        OrderMenuEntry { objectName: "menuVoid"; visible: dialog.v.voidPresent === true; height: visible ? implicitHeight : 0
                                         label: "Void order"; hint: dialog.v.voidHint || ""; glyph: "\u2298"; tint: dialog.danger
                                         enabled: dialog.v.voidEnabled === true; onTriggered: dialog.controller.voidOrder() }
                    }
                }
                ToolButton {
                    objectName: "closeOrderDetails"
                    Layout.preferredWidth: 44; Layout.preferredHeight: 44
                    text: "\u2715"
                    ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs; ToolTip.visible: hovered; ToolTip.text: "Close"
                    onClicked: dialog.finish(dialog.controller && dialog.controller.mutated ? true : undefined)
                }
            }

            // ---- progress or void banner ----
            Rectangle {
                objectName: "voidBanner"
                visible: dialog.v.voided === true
                Layout.fillWidth: true; Layout.leftMargin: Theme.spacingLg; Layout.rightMargin: Theme.spacingLg
                implicitHeight: 44; radius: Theme.radiusControl
                color: Theme.dangerWash
                AppText { anchors.verticalCenter: parent.verticalCenter; x: 14; width: parent.width - 28; text: "\u2298  " + (dialog.v.voidBanner || ""); color: dialog.danger; elide: Text.ElideRight; wrapMode: Text.NoWrap }
            }
            RowLayout {
                objectName: "orderProgress"
                visible: dialog.v.voided !== true
                Layout.fillWidth: true; Layout.leftMargin: Theme.spacingLg; Layout.rightMargin: Theme.spacingLg
                spacing: Theme.spacingMd
                Repeater {
                    model: dialog.v.progress || []
                    delegate: ColumnLayout {
                        required property var modelData
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        spacing: 6
                        Rectangle { Layout.fillWidth: true; height: 4; radius: 2
                                    color: modelData.done ? dialog.accent : modelData.current ? Theme.brandHalf : Theme.border }
                        RowLayout {
                            spacing: 6
                            Label { text: modelData.done ? "\u2714" : modelData.current ? "\u25C9" : "\u25CB"; color: modelData.done || modelData.current ? dialog.accent : Theme.textDisabled }
                            AppText { text: modelData.label; font.weight: modelData.done || modelData.current ? Font.DemiBold : Font.Normal
                                      color: modelData.done || modelData.current ? Theme.textPrimary : dialog.muted; elide: Text.ElideRight; wrapMode: Text.NoWrap }
                            AppText { text: modelData.time; color: dialog.muted; size: Theme.fontSmall; wrapMode: Text.NoWrap }
                        }
                    }
                }
            }
            InlineNotice { objectName: "refreshNotice"; visible: dialog.controller && dialog.controller.errorText !== ""; text: dialog.controller ? dialog.controller.errorText : ""
                           Layout.fillWidth: true; Layout.leftMargin: Theme.spacingLg; Layout.rightMargin: Theme.spacingLg; Layout.topMargin: Theme.spacingSm }
            InlineNotice { objectName: "shiftNotice"; visible: dialog.v.shiftNotice === true; text: "Open a shift before processing refunds or voids."
                           Layout.fillWidth: true; Layout.leftMargin: Theme.spacingLg; Layout.rightMargin: Theme.spacingLg; Layout.topMargin: Theme.spacingSm }
            Rectangle { Layout.fillWidth: true; Layout.topMargin: Theme.spacingMd; height: 1; color: Theme.divider }

            // ---- body ----
            ScrollView {
                id: body
                objectName: "orderDetailsBody"
                Layout.fillWidth: true
                Layout.fillHeight: true
                contentWidth: availableWidth
                clip: true
                background: Rectangle { color: Theme.rowStripe }
                readonly property bool wide: availableWidth >= 760
                GridLayout {
                    width: body.availableWidth - 32
                    x: 16
                    y: 16
                    columns: body.wide ? 2 : 1
                    columnSpacing: Theme.spacingLg
                    rowSpacing: Theme.spacingLg
                    OrderItemsPanel { Layout.fillWidth: true; Layout.preferredWidth: 3; Layout.alignment: Qt.AlignTop; view: dialog.v; controller: dialog.controller }
                    OrderOverviewPanel { Layout.fillWidth: true; Layout.preferredWidth: 2; Layout.alignment: Qt.AlignTop; view: dialog.v }
                    Item { Layout.columnSpan: body.wide ? 2 : 1; height: 8 }
                }
            }
            Rectangle { Layout.fillWidth: true; height: 1; color: Theme.divider }

            // ---- footer ----
            RowLayout {
                Layout.fillWidth: true
                Layout.margins: Theme.spacingLg
                spacing: Theme.spacingMd
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1000
                    spacing: 0
                    AppText { objectName: "summaryLabel"; text: dialog.v.summaryLabel || ""; color: dialog.muted; size: Theme.fontLabel }
                    AppText { objectName: "summaryAmount"; text: dialog.v.summaryAmount || ""; size: Theme.fontHeadline; font.weight: Font.Bold
                              color: dialog.v.summaryColor || Theme.textPrimary; font.strikeout: dialog.v.summaryStruck === true }
                }
                BusyIndicator { visible: dialog.controller && dialog.controller.busy; running: visible; Layout.preferredWidth: 24; Layout.preferredHeight: 24 }
                GlossyButton {
                    objectName: "doneButton"
                    Layout.minimumWidth: implicitWidth
                    visible: dialog.v.closed === true
                    label: "Done"
                    onTriggered: dialog.finish(dialog.controller && dialog.controller.mutated ? true : undefined)
                }
                GlossyButton {
                    objectName: "startPreparing"
                    Layout.minimumWidth: implicitWidth
                    visible: dialog.v.showStart === true
                    variant: "outline"
                    backgroundColor: Theme.surface
                    foregroundColor: Theme.brand
                    label: "Start preparing"
                    enabled: dialog.v.footerEnabled === true
                    onTriggered: dialog.controller.setStatus("in_progress")
                }
                GlossyButton {
                    objectName: "collectButton"
                    Layout.minimumWidth: implicitWidth
                    visible: dialog.v.showCollect === true
                    label: dialog.v.collectLabel || ""
                    enabled: dialog.v.footerEnabled === true
                    onTriggered: dialog.controller.collect()
                }
                GlossyButton {
                    objectName: "completeButton"
                    Layout.minimumWidth: implicitWidth
                    visible: dialog.v.showComplete === true
                    label: dialog.v.completeLabel || ""
                    iconText: "\u2714"
                    enabled: dialog.v.footerEnabled === true
                    onTriggered: dialog.controller.setStatus("completed")
                }
            }
        }
    }
}
