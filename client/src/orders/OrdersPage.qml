import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto
import Ravelto.Core

// The Orders page: the earlier-open banner, the filter bar (type chips with
// counts, status segments, day, refresh) and the paged orders table. State
// and every word shown live in OrdersPageController.
Item {
    id: page
    objectName: "ordersPage"
    property var mainWindow: null
    property alias controller: ctl

    OrdersPageController {
        id: ctl
        services: Services
        mainWindow: page.mainWindow
    }
    Component.onCompleted: ctl.start()

    readonly property var typeChips: [
        { value: 0, label: "All", icon: "\u25A6", key: "type.all" },
        { value: 1, label: ctl.inShopLabel, icon: "\u2615", key: "type.dine_in" },
        { value: 2, label: ctl.pickupLabel, icon: "\u25A3", key: "type.takeaway" },
        { value: 3, label: "Delivery", icon: "\u27A4", key: "type.delivery" },
        { value: 4, label: "Online", icon: "\u25CE", key: "type.online" }
    ]
    readonly property var statusSegments: [
        { value: 1, label: "Open", key: "status.open" },
        { value: 2, label: "Completed", key: "status.completed" },
        { value: 3, label: "Voided", key: "status.voided" },
        { value: 0, label: "All", key: "status.all" }
    ]
    readonly property var dayEntries: [
        { value: 0, label: "Any day" }, { value: 1, label: "Today" }, { value: 2, label: "Yesterday" },
        { value: 3, label: "Last 7 days" }, { value: 4, label: "Earlier days" }
    ]
    function countText(key) {
        return ctl.counts[key] !== undefined ? String(ctl.counts[key]) : ""
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.spacingLg
        spacing: Theme.spacingMd

        // ---- earlier-open banner ----
        Rectangle {
            objectName: "earlierOpenBanner"
            visible: ctl.bannerVisible
            Layout.fillWidth: true
            implicitHeight: bannerRow.implicitHeight + 24
            radius: Theme.radius
            color: Theme.warningFill
            border.color: Theme.warningBorder
            RowLayout {
                id: bannerRow
                anchors.fill: parent
                anchors.margins: Theme.spacingMd
                spacing: Theme.spacingMd
                Label { text: "\u231B"; font.pixelSize: Theme.fontHeadline; color: Theme.warningStrong }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: Theme.spacingXxs
                    AppText { objectName: "earlierOpenTitle"; text: ctl.bannerTitle; font.weight: Font.Bold; color: Theme.warningText; Layout.fillWidth: true }
                    AppText { text: ctl.bannerMessage; color: Theme.warningText; size: Theme.fontLabel; Layout.fillWidth: true }
                }
                GlossyButton {
                    objectName: "earlierOpenShow"
                    variant: "outline"
                    backgroundColor: Theme.surface
                    foregroundColor: Theme.brand
                    label: ctl.bannerButton
                    nominalHeight: 46
                    onTriggered: ctl.showEarlier()
                }
            }
        }

        // ---- filter bar ----
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spacingMd
            Flow {
                Layout.fillWidth: true
                spacing: Theme.spacingSm
                Repeater {
                    model: page.typeChips
                    delegate: AbstractButton {
                        id: chip
                        required property var modelData
                        readonly property bool selected: ctl.typeFilter === modelData.value
                        objectName: "typeChip-" + modelData.key
                        height: 44
                        width: chipRow.implicitWidth + 28
                        onClicked: ctl.typeFilter = modelData.value
                        background: Rectangle {
                            radius: 22
                            color: chip.selected ? Theme.chipSelected : Theme.surface
                            border.color: chip.selected ? Theme.chipSelected : Theme.border
                        }
                        contentItem: Item {
                            Row {
                                id: chipRow
                                anchors.centerIn: parent
                                spacing: 6
                                Label { text: chip.modelData.icon; color: chip.selected ? Theme.onBrand : Theme.textSecondary; font.pixelSize: Theme.fontBody; anchors.verticalCenter: parent.verticalCenter }
                                Label { text: chip.modelData.label; textFormat: Text.PlainText; color: chip.selected ? Theme.onBrand : Theme.textPrimary; font.pixelSize: Theme.fontBody; font.weight: Font.DemiBold; anchors.verticalCenter: parent.verticalCenter }
                                Label {
                                    objectName: "typeCount-" + chip.modelData.key
                                    visible: text !== ""
                                    text: page.countText(chip.modelData.key)
                                    color: chip.selected ? Theme.onBrandMuted : Theme.textSecondary
                                    font.pixelSize: Theme.fontLabel
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                            }
                        }
                    }
                }
            }
            // Status segments.
            Rectangle {
                Layout.preferredHeight: 50
                Layout.preferredWidth: segRow.implicitWidth + 6
                radius: Theme.radius
                color: Theme.neutralFill
                Row {
                    id: segRow
                    anchors.centerIn: parent
                    spacing: Theme.spacingXxs
                    Repeater {
                        model: page.statusSegments
                        delegate: AbstractButton {
                            id: seg
                            required property var modelData
                            readonly property bool selected: ctl.statusFilter === modelData.value
                            objectName: "statusSegment-" + modelData.key
                            height: 44
                            width: segLabel.implicitWidth + 24
                            onClicked: ctl.statusFilter = modelData.value
                            background: Rectangle {
                                radius: Theme.radiusControl
                                color: seg.selected ? Theme.surface : "transparent"
                                border.color: seg.selected ? Theme.border : "transparent"
                            }
                            contentItem: Item {
                                Label {
                                    id: segLabel
                                    anchors.centerIn: parent
                                    textFormat: Text.PlainText
                                    readonly property string count: page.countText(seg.modelData.key)
                                    text: seg.modelData.label + (count !== "" ? "  " + count : "")
                                    font.pixelSize: Theme.fontBody
                                    font.weight: seg.selected ? Font.DemiBold : Font.Normal
                                    color: seg.selected ? Theme.textPrimary : Theme.textSecondary
                                }
                            }
                        }
                    }
                }
            }
            AppComboBox {
                id: daySelector
                objectName: "daySelector"
                Layout.preferredHeight: 44
                Layout.preferredWidth: 150
                model: page.dayEntries
                textRole: "label"
                valueRole: "value"
                currentIndex: ctl.whenFilter
                onActivated: (index) => { if (index >= 0) ctl.whenFilter = page.dayEntries[index].value }
            }
            ToolButton {
                id: refreshButton
                objectName: "refreshOrders"
                Layout.preferredWidth: 44
                Layout.preferredHeight: 44
                enabled: !ctl.loading
                ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs; ToolTip.visible: hovered
                ToolTip.text: "Refresh orders"
                onClicked: ctl.refresh()
                contentItem: Item {
                    Label { anchors.centerIn: parent; visible: !ctl.loading; text: "\u21BB"; font.pixelSize: Theme.fontTitleLarge; color: Theme.textPrimary }
                    BusyIndicator { anchors.centerIn: parent; visible: ctl.loading; running: ctl.loading; width: 22; height: 22 }
                }
            }
        }

        // ---- table ----
        OrdersTable {
            Layout.fillWidth: true
            Layout.fillHeight: true
            controller: ctl
        }

        // ---- pager ----
        RowLayout {
            objectName: "ordersPager"
            visible: ctl.hasTotal && ctl.total > 0
            Layout.fillWidth: true
            spacing: Theme.spacingSm
            Item { Layout.fillWidth: true }
            AppText { objectName: "ordersRange"; text: ctl.rangeText; color: Theme.textSecondary; Accessible.role: Accessible.StaticText }
            ToolButton {
                objectName: "previousPage"
                Layout.preferredWidth: 44; Layout.preferredHeight: 44
                enabled: ctl.canPrevious
                text: "\u2039"
                font.pixelSize: Theme.fontHeadline
                ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs; ToolTip.visible: hovered; ToolTip.text: "Previous page"
                onClicked: ctl.previousPage()
            }
            AppText { objectName: "ordersPageOf"; text: "Page " + ctl.page + " of " + ctl.pageCount }
            ToolButton {
                objectName: "nextPage"
                Layout.preferredWidth: 44; Layout.preferredHeight: 44
                enabled: ctl.canNext
                text: "\u203A"
                font.pixelSize: Theme.fontHeadline
                ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs; ToolTip.visible: hovered; ToolTip.text: "Next page"
                onClicked: ctl.nextPage()
            }
        }
    }
}
