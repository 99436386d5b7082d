import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The Stock Purchase module: a month's purchase figures, the purchases with a
// status filter, new and existing purchases in the editor, and "Receive" for
// pending ones.
Item {
    id: page
    objectName: "purchasesPage"
    // The user's text scale (the app has no setting for it yet).
    readonly property real textScale: 1

    PurchasesPageController {
        id: ctl
        services: Services
    }

    component StatCard: Rectangle {
        id: card
        property string label
        property string valueName
        property var count: undefined
        property var amount: undefined
        Layout.fillWidth: true
        implicitHeight: 84
        radius: Theme.radius
        color: Theme.surface
        border.color: Theme.border
        ColumnLayout {
            anchors.fill: parent
            anchors.margins: Theme.spacingLg
            spacing: Theme.spacingXs
            AppText { text: card.label; color: Theme.textSecondary; size: Theme.fontSmall }
            AppText {
                objectName: card.count !== undefined ? card.valueName : ""
                visible: card.count !== undefined
                text: card.count !== undefined ? String(card.count) : ""
                size: Theme.fontTitleLarge
                font.weight: Font.Bold
                fontSizeMode: Text.HorizontalFit
                Layout.fillWidth: true
                wrapMode: Text.NoWrap
            }
            CurrencyText { objectName: card.amount !== undefined ? card.valueName : ""; visible: card.amount !== undefined; amount: card.amount; size: Theme.fontTitleLarge }
        }
    }

    component Actions: RowLayout {
        spacing: Theme.spacingSm
        ToolButton {
            objectName: "purchasesRefresh"
            enabled: !ctl.loading
            text: ctl.loading ? "" : "\u21BB"
            font.pixelSize: Theme.fontTitle
            ToolTip.visible: hovered
            ToolTip.text: "Refresh stock purchases"
            onClicked: ctl.reload()
            BusyIndicator { anchors.centerIn: parent; width: 20; height: 20; running: ctl.loading; visible: ctl.loading }
        }
        GlossyButton {
            objectName: "newPurchase"
            visible: ctl.canManage
            label: "New Stock Purchase"
            iconText: "+"
            nominalHeight: Theme.touchTarget
            onTriggered: ctl.newPurchase()
        }
    }

    // Table columns share the width by their span: every column asks for far more
    // than there is and may shrink to nothing, so each keeps its share.
    component Heading: Label { property int span: 2; Layout.fillWidth: true; Layout.minimumWidth: 0; Layout.preferredWidth: span * 1000; color: Theme.textSecondary; font.weight: Font.DemiBold }
    component Cell: Label { property int span: 2; Layout.fillWidth: true; Layout.minimumWidth: 0; Layout.preferredWidth: span * 1000; elide: Text.ElideRight; textFormat: Text.PlainText }

    component Chip: Button {
        id: chip
        property int value
        checkable: false
        flat: true
        readonly property bool selected: ctl.statusFilter === value
        onClicked: ctl.statusFilter = value
        background: Rectangle { radius: height / 2; color: chip.selected ? Theme.brand : Theme.surface; border.color: chip.selected ? Theme.brand : Theme.border }
        contentItem: Label { text: chip.text; color: chip.selected ? Theme.onBrand : Theme.textPrimary; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
    }

    // Below 520 units of height the whole page scrolls and the table is 420 high.
    readonly property bool tall: height >= 520

    Flickable {
        id: pageScroll
        objectName: "purchasesScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: page.tall ? height : pageColumn.implicitHeight + 2 * Theme.spacingXl
        flickableDirection: Flickable.VerticalFlick
        interactive: !page.tall
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { policy: page.tall ? ScrollBar.AlwaysOff : ScrollBar.AsNeeded }

        ColumnLayout {
            id: pageColumn
            x: Theme.spacingXl
            y: Theme.spacingXl
            width: pageScroll.width - 2 * Theme.spacingXl
            height: page.tall ? pageScroll.height - 2 * Theme.spacingXl : implicitHeight
            spacing: Theme.spacingLg

            // The figures of the month and the two actions.
            GridLayout {
                id: overview
                Layout.fillWidth: true
                readonly property bool oneRow: page.width >= 1100 * page.textScale
                columns: oneRow ? 5 : page.width >= 560 * page.textScale ? 2 : 1
                columnSpacing: 10
                rowSpacing: 10
                StatCard { label: "Stock Purchases"; count: ctl.totalPurchases; valueName: "statPurchases" }
                StatCard { label: "Pending"; count: ctl.pendingCount; valueName: "statPending" }
                StatCard { label: "Spent"; amount: ctl.totalAmount; valueName: "statSpent" }
                StatCard { label: "Pending amount"; amount: ctl.pendingAmount; valueName: "statPendingAmount" }
                Actions {
                    Layout.columnSpan: overview.oneRow ? 1 : overview.columns
                    Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                }
            }

            // The status filter and the month.
            GridLayout {
                Layout.fillWidth: true
                columns: page.width >= 700 * page.textScale ? 2 : 1
                RowLayout {
                    spacing: Theme.spacingSm
                    Chip { objectName: "purchaseFilter-all"; text: "All"; value: -1 }
                    Chip { objectName: "purchaseFilter-pending"; text: "Pending"; value: 0 }
                    Chip { objectName: "purchaseFilter-received"; text: "Received"; value: 1 }
                    Chip { objectName: "purchaseFilter-cancelled"; text: "Cancelled"; value: 2 }
                }
                Button {
                    objectName: "purchaseMonth"
                    Layout.alignment: Qt.AlignRight
                    flat: true
                    text: "\u25A6  " + ctl.monthLabel
                    onClicked: ctl.pickMonth()
                }
            }

            // The table: the rest of a tall page, else 420 high in the scrolling page.
            Rectangle {
                objectName: "purchasesTable"
                Layout.fillWidth: true
                Layout.fillHeight: page.tall
                Layout.preferredHeight: page.tall ? -1 : 420
                radius: Theme.radius
                color: Theme.surface
                border.color: Theme.border
                clip: true
                readonly property real actionsWidth: 180 * Math.max(1, page.textScale)

                Flickable {
                    id: sideways
                    anchors.fill: parent
                    anchors.margins: 1
                    contentWidth: Math.max(width, 1000 * page.textScale)
                    contentHeight: height
                    flickableDirection: Flickable.HorizontalFlick
                    interactive: contentWidth > width
                    ScrollBar.horizontal: ScrollBar { policy: sideways.contentWidth > sideways.width ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }

                    ColumnLayout {
                        width: sideways.contentWidth
                        height: sideways.height
                        spacing: 0
                        RowLayout {
                            Layout.fillWidth: true
                            Layout.margins: Theme.spacingMd
                            spacing: Theme.spacingMd
                            Heading { text: "Purchase"; span: 3 }
                            Heading { text: "Vendor"; span: 3 }
                            Heading { text: "Date" }
                            Heading { text: "Products" }
                            Heading { text: "Status" }
                            Heading { text: "Total"; horizontalAlignment: Text.AlignRight }
                            Label { text: "Actions"; Layout.preferredWidth: 180 * Math.max(1, page.textScale); Layout.minimumWidth: Layout.preferredWidth; Layout.maximumWidth: Layout.preferredWidth; color: Theme.textSecondary; font.weight: Font.DemiBold; horizontalAlignment: Text.AlignHCenter }
                        }
                        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Theme.divider }
                        Item {
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            ListView {
                                id: list
                                anchors.fill: parent
                                clip: true
                                visible: !ctl.loading && ctl.errorText === ""
                                model: ctl.rows
                                delegate: ItemDelegate {
                                    id: row
                                    required property string key
                                    required property string purchaseNo
                                    required property string vendorName
                                    required property string dateText
                                    required property int lineCount
                                    required property string status
                                    required property string statusLabel
                                    required property var totalAmount
                                    required property bool receiving
                                    objectName: "purchaseRow-" + purchaseNo
                                    width: ListView.view.width
                                    implicitHeight: Math.max(64, rowContent.implicitHeight + 16)
                                    enabled: !receiving
                                    onClicked: ctl.editPurchase(key)
                                    background: Rectangle { color: row.hovered ? Theme.surfaceTinted : "transparent" }
                                    contentItem: RowLayout {
                                        id: rowContent
                                        spacing: Theme.spacingMd
                                        Cell { text: row.purchaseNo; span: 3; font.weight: Font.Bold; ToolTip.text: row.purchaseNo }
                                        Cell { text: row.vendorName; span: 3; ToolTip.text: row.vendorName }
                                        Cell { text: row.dateText }
                                        Cell { text: String(row.lineCount) }
                                        Item {
                                            Layout.fillWidth: true
                                            Layout.minimumWidth: 0
                                            Layout.preferredWidth: 2000
                                            implicitHeight: pill.implicitHeight
                                            Rectangle {
                                                id: pill
                                                objectName: "purchaseStatus-" + row.purchaseNo
                                                property string text: row.statusLabel
                                                readonly property color tone: row.status === "received" ? Theme.success : row.status === "cancelled" ? Theme.danger : Theme.warning
                                                implicitWidth: pillText.implicitWidth + 20
                                                implicitHeight: pillText.implicitHeight + 8
                                                radius: height / 2
                                                color: Qt.rgba(tone.r, tone.g, tone.b, 0.14)
                                                Label { id: pillText; anchors.centerIn: parent; text: row.statusLabel; color: pill.tone; font.weight: Font.DemiBold }
                                            }
                                        }
                                        Item {
                                            Layout.fillWidth: true
                                            Layout.minimumWidth: 0
                                            Layout.preferredWidth: 2000
                                            implicitHeight: rowTotal.implicitHeight
                                            CurrencyText { id: rowTotal; anchors.right: parent.right; amount: row.totalAmount; width: Math.min(implicitWidth, parent.width) }
                                        }
                                        RowLayout {
                                            Layout.preferredWidth: 180 * Math.max(1, page.textScale)
                                            Layout.minimumWidth: Layout.preferredWidth
                                            Layout.maximumWidth: Layout.preferredWidth
                                            spacing: Theme.spacingSm
                                            ToolButton {
                                                objectName: "purchaseEdit-" + row.purchaseNo
                                                visible: ctl.canManage
                                                text: "\u270E"
                                                enabled: !row.receiving
                                                ToolTip.visible: hovered
                                                ToolTip.text: "Edit " + row.purchaseNo
                                                onClicked: ctl.editPurchase(row.key)
                                            }
                                            GlossyButton {
                                                objectName: "purchaseReceive-" + row.purchaseNo
                                                visible: row.status === "pending" && ctl.canManage
                                                label: "Receive"
                                                iconText: row.receiving ? "" : "\u2714"
                                                nominalHeight: 36
                                                loading: row.receiving
                                                onTriggered: ctl.receive(row.key)
                                            }
                                        }
                                    }
                                    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.divider }
                                }
                            }
                            BusyIndicator { objectName: "purchasesLoading"; anchors.centerIn: parent; running: ctl.loading; visible: ctl.loading }
                            // A role that may record purchases but not read them: no list, and no refusal either.
                            AppText {
                                objectName: "purchasesNotListed"
                                anchors.centerIn: parent
                                width: Math.min(parent.width - 2 * Theme.spacingLg, 520)
                                visible: !ctl.canRead
                                horizontalAlignment: Text.AlignHCenter
                                wrapMode: Text.Wrap
                                text: "Your role can record stock purchases but not view the ones recorded."
                                color: Theme.textSecondary
                            }
                            ColumnLayout {
                                anchors.centerIn: parent
                                visible: !ctl.loading && ctl.errorText !== ""
                                spacing: Theme.spacingSm
                                AppText { text: "\u26A0"; color: Theme.danger; size: Theme.fontHeadline; Layout.alignment: Qt.AlignHCenter }
                                AppText { objectName: "purchasesError"; text: ctl.errorText; color: Theme.danger; Layout.alignment: Qt.AlignHCenter }
                                Button { objectName: "purchasesRetry"; text: "Try again"; Layout.alignment: Qt.AlignHCenter; onClicked: ctl.reload() }
                            }
                            ColumnLayout {
                                anchors.centerIn: parent
                                visible: ctl.canRead && !ctl.loading && ctl.errorText === "" && list.count === 0
                                AppText { text: "\u2630"; size: Theme.fontHeadline; Layout.alignment: Qt.AlignHCenter }
                                AppText { objectName: "purchasesEmpty"; text: "No stock purchases found"; color: Theme.textSecondary }
                            }
                        }
                    }
                }
            }

            AppText {
                objectName: "purchasesFooter"
                visible: ctl.canRead && !ctl.loading && ctl.errorText === ""
                text: ctl.footerText
                color: Theme.textSecondary
            }
        }
    }
}
