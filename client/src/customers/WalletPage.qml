import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto
import Ravelto.Core

// The Wallet page: four figures (wallet total, credit owed, added and used
// today) with refresh and "Update wallet", then the Balances and Transactions
// tabs over one table and the pager. State and words live in WalletPageController.
Item {
    id: page
    objectName: "walletPage"
    property var mainWindow: null
    property alias controller: ctl

    WalletPageController { id: ctl; services: Services }
    Component.onCompleted: Qt.callLater(ctl.start)

    readonly property bool tall: height >= 520

    component StatCard: Rectangle {
        id: card
        property string label: ""
        property string glyph: ""
        property color accent: Theme.brand
        property var amount: 0
        implicitHeight: 84
        radius: Theme.radius
        color: Theme.surface
        border.color: Theme.border
        ColumnLayout {
            anchors.fill: parent
            anchors.margins: Theme.spacingMd
            spacing: 4
            RowLayout {
                Label { text: card.label; color: Theme.textSecondary; Layout.fillWidth: true; elide: Text.ElideRight }
                Label { text: card.glyph; color: card.accent; font.pixelSize: Theme.fontLead }
            }
            CurrencyText {
                objectName: card.objectName + "-amount"
                amount: card.amount
                size: 18
                symbolSize: 10
                fontWeight: Font.ExtraBold
                Layout.maximumWidth: card.width - 2 * Theme.spacingMd
                scale: Math.min(1, (card.width - 2 * Theme.spacingMd) / Math.max(1, implicitWidth))
                transformOrigin: Item.Left
            }
        }
    }

    component TabChip: AbstractButton {
        id: tab
        property bool selected: false
        property string glyph: ""
        implicitHeight: 44
        implicitWidth: tabRow.implicitWidth + 28
        background: Rectangle { radius: Theme.radius; color: tab.selected ? Theme.brandTint : "transparent" }
        contentItem: Item {
            RowLayout {
                id: tabRow
                anchors.centerIn: parent
                spacing: 6
                Label { text: tab.glyph; color: tab.selected ? Theme.brand : Theme.textSecondary }
                Label { text: tab.text; color: tab.selected ? Theme.brand : Theme.textSecondary; font.weight: Font.DemiBold }
            }
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: pageColumn.implicitHeight + 24
        interactive: !page.tall
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ColumnLayout {
            id: pageColumn
            x: 12
            y: 12
            width: parent.width - 24
            height: page.tall ? page.height - 24 : implicitHeight
            spacing: 12

            // ---- overview ----
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: overview.implicitHeight + 24
                radius: Theme.radiusCard
                color: Theme.surfaceTinted
                GridLayout {
                    id: overview
                    anchors.fill: parent
                    anchors.margins: 12
                    readonly property bool wide: width >= 1000
                    readonly property bool medium: width >= 560
                    columns: wide ? 5 : medium ? 2 : 1
                    columnSpacing: 10
                    rowSpacing: 10
                    StatCard { objectName: "walletTotal"; label: "Wallet Total"; glyph: "\u25A4"; accent: Theme.warningStrong; amount: ctl.walletTotal; Layout.fillWidth: true; Layout.preferredWidth: 1 }
                    StatCard { objectName: "walletCreditOwed"; label: "Credit owed"; glyph: "\u2637"; accent: Theme.danger; amount: ctl.creditOwed; Layout.fillWidth: true; Layout.preferredWidth: 1 }
                    StatCard { objectName: "walletAddedToday"; label: "Added today"; glyph: "\u2197"; accent: Theme.success; amount: ctl.addedToday; Layout.fillWidth: true; Layout.preferredWidth: 1 }
                    StatCard { objectName: "walletUsedToday"; label: "Used today"; glyph: "\u2199"; accent: Theme.danger; amount: ctl.usedToday; Layout.fillWidth: true; Layout.preferredWidth: 1 }
                    RowLayout {
                        Layout.columnSpan: overview.wide ? 1 : overview.columns
                        Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                        spacing: Theme.spacingSm
                        ToolButton {
                            objectName: "refreshWallet"
                            implicitWidth: 44; implicitHeight: 44
                            text: "\u21BB"
                            ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs; ToolTip.visible: hovered
                            ToolTip.text: "Refresh wallet"
                            onClicked: ctl.refresh()
                        }
                        GlossyButton {
                            objectName: "updateWallet"
                            iconText: "+"
                            label: "Update wallet"
                            nominalHeight: Theme.touchTarget
                            onTriggered: ctl.openAddCredit()
                        }
                    }
                }
            }

            // ---- table pane ----
            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: page.tall
                Layout.preferredHeight: page.tall ? -1 : 420
                spacing: 0
                GridLayout {
                    Layout.fillWidth: true
                    columns: width >= 1240 ? 2 : 1
                    RowLayout {
                        spacing: Theme.spacingSm
                        TabChip { objectName: "balancesTab"; text: "Balances"; glyph: "\u25A4"; selected: !ctl.showTransactions; onClicked: ctl.selectTab(false) }
                        TabChip { objectName: "transactionsTab"; text: "Transactions"; glyph: "\u2637"; selected: ctl.showTransactions; onClicked: ctl.selectTab(true) }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignRight
                        spacing: Theme.spacingSm
                        Item { Layout.fillWidth: true }
                        AppTextField {
                            objectName: "walletSearch"
                            visible: !ctl.showTransactions
                            Layout.preferredWidth: 300
                            placeholderText: "Search customers"
                            text: ctl.search
                            onTextEdited: ctl.search = text
                        }
                        AppComboBox {
                            objectName: "walletKindFilter"
                            visible: ctl.showTransactions
                            // As wide as its longest choice, so none is cut once chosen.
                            implicitContentWidthPolicy: ComboBox.WidestText
                            Layout.preferredWidth: Math.max(180, implicitWidth)
                            Layout.preferredHeight: 44
                            model: ["All transactions", "Funds added", "Wallet used", "Opening balances"]
                            currentIndex: ctl.kindFilter
                            onActivated: (index) => ctl.kindFilter = index
                        }
                        Rectangle {
                            visible: ctl.showTransactions && ctl.hasHistoryCustomer
                            implicitWidth: chipRow.implicitWidth + 16
                            implicitHeight: 44
                            radius: 22
                            color: Theme.brandTint
                            RowLayout {
                                id: chipRow
                                anchors.centerIn: parent
                                Label { objectName: "historyCustomerChip"; text: ctl.historyCustomerName; leftPadding: 8; color: Theme.brand }
                                ToolButton {
                                    objectName: "clearHistoryCustomer"
                                    implicitWidth: 44; implicitHeight: 44
                                    text: "\u2715"
                                    Accessible.name: "Remove customer filter"
                                    onClicked: ctl.clearHistoryCustomer()
                                }
                            }
                        }
                    }
                }
                Item { implicitHeight: 14 }
                Rectangle {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    radius: Theme.radius
                    color: Theme.surface
                    border.color: Theme.border
                    clip: true
                    Flickable {
                        id: sideways
                        anchors.fill: parent
                        contentWidth: Math.max(width, ctl.showTransactions ? 820 : 720)
                        contentHeight: height
                        flickableDirection: Flickable.HorizontalFlick
                        interactive: contentWidth > width
                        boundsBehavior: Flickable.StopAtBounds
                        ScrollBar.horizontal: ScrollBar {}
                        Loader {
                            width: sideways.contentWidth
                            height: sideways.height
                            sourceComponent: ctl.showTransactions ? transactionsTable : balancesTable
                        }
                    }
                }
                Item { implicitHeight: 10 }
                Flow {
                    Layout.fillWidth: true
                    spacing: Theme.spacingMd
                    Label { objectName: "walletRange"; text: ctl.rangeText; height: 44; verticalAlignment: Text.AlignVCenter; color: Theme.textSecondary }
                    ToolButton {
                        objectName: "walletPrevious"
                        width: 44; height: 44
                        text: "\u2039"
                        enabled: ctl.canPrevious
                        ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs; ToolTip.visible: hovered
                        ToolTip.text: "Previous page"
                        onClicked: ctl.previousPage()
                    }
                    Label { objectName: "walletPageText"; text: ctl.pageText; height: 44; verticalAlignment: Text.AlignVCenter }
                    ToolButton {
                        objectName: "walletNext"
                        width: 44; height: 44
                        text: "\u203A"
                        enabled: ctl.canNext
                        ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs; ToolTip.visible: hovered
                        ToolTip.text: "Next page"
                        onClicked: ctl.nextPage()
                    }
                }
            }
        }
    }

    component HeaderCell: Label {
        font.pixelSize: Theme.fontSmall
        font.weight: Font.Bold
        color: Theme.textSecondary
        verticalAlignment: Text.AlignVCenter
        height: 48
    }

    // Inside the Button, a bare `action` would name the button's own Action
    // (null): the button showed, blank, in every empty state. The state's
    // properties are read through its id.
    component EmptyState: ColumnLayout {
        id: emptyState
        property string glyph: ""
        property string message: ""
        property string actionText: ""
        property string name: ""
        signal acted()
        spacing: Theme.spacingSm
        Label { text: emptyState.glyph; font.pixelSize: 28; color: Theme.textMuted; Layout.alignment: Qt.AlignHCenter }
        AppText { objectName: emptyState.name; text: emptyState.message; color: Theme.textSecondary; Layout.alignment: Qt.AlignHCenter }
        Button { visible: emptyState.actionText !== ""; objectName: emptyState.name + "-action"; text: emptyState.actionText; implicitHeight: 44; Layout.alignment: Qt.AlignHCenter; onClicked: emptyState.acted() }
    }

    Component {
        id: balancesTable
        Item {
            id: bt
            readonly property real share: (width - 190 - 32) / 9
            Rectangle {
                width: parent.width; height: 48; color: Theme.surfaceMuted
                Row {
                    x: 16
                    HeaderCell { width: bt.share * 4; text: "Customer" }
                    HeaderCell { width: bt.share * 3; text: "Phone" }
                    HeaderCell { width: bt.share * 2; text: "Wallet / credit" }
                    HeaderCell { width: 190; text: "Actions" }
                }
            }
            Item {
                y: 48
                width: parent.width
                height: parent.height - 48
                BusyIndicator { anchors.centerIn: parent; visible: ctl.loading; running: visible }
                EmptyState {
                    anchors.centerIn: parent
                    visible: !ctl.loading && ctl.loadError !== ""
                    name: "walletLoadError"
                    glyph: "\u24D8"
                    message: ctl.loadError
                    actionText: "Try again"
                    onActed: ctl.retryBalances()
                }
                EmptyState {
                    anchors.centerIn: parent
                    visible: !ctl.loading && ctl.loadError === "" && ctl.balanceRows.length === 0
                    name: "walletBalancesEmpty"
                    glyph: "\u2713"
                    message: ctl.balancesEmptyText
                }
                ListView {
                    id: balanceList
                    anchors.fill: parent
                    visible: !ctl.loading && ctl.loadError === ""
                    clip: true
                    model: ctl.balanceRows
                    delegate: Item {
                        id: brow
                        required property var modelData
                        required property int index
                        objectName: "balanceRow-" + index
                        width: balanceList.width
                        height: 64
                        Row {
                            x: 16
                            height: parent.height
                            Label { width: bt.share * 4; height: parent.height; verticalAlignment: Text.AlignVCenter; text: brow.modelData.name; textFormat: Text.PlainText; font.weight: Font.Bold; elide: Text.ElideRight; rightPadding: 8 }
                            Label { width: bt.share * 3; height: parent.height; verticalAlignment: Text.AlignVCenter; text: brow.modelData.phoneText; textFormat: Text.PlainText; elide: Text.ElideRight }
                            Item {
                                width: bt.share * 2; height: parent.height
                                Column {
                                    anchors.verticalCenter: parent.verticalCenter
                                    Label { visible: brow.modelData.owes; text: "Credit owed"; font.pixelSize: Theme.fontCaption; color: Theme.danger }
                                    CurrencyText { objectName: "balanceAmount-" + brow.index; amount: brow.modelData.balanceMagnitude; size: 15; symbolSize: 10; fontWeight: Font.Bold; color: brow.modelData.owes ? Theme.danger : Theme.textPrimary }
                                }
                            }
                            Row {
                                width: 190; height: parent.height
                                Button { objectName: "balanceHistory-" + brow.index; anchors.verticalCenter: parent.verticalCenter; text: "\u21BA History"; flat: true; implicitHeight: 44; onClicked: ctl.showHistory(brow.index) }
                                ToolButton {
                                    objectName: "balanceUpdate-" + brow.index
                                    anchors.verticalCenter: parent.verticalCenter
                                    implicitWidth: 44; implicitHeight: 44
                                    text: "\u270E"
                                    ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs; ToolTip.visible: hovered
                                    ToolTip.text: "Update " + brow.modelData.name + " balance"
                                    onClicked: ctl.updateWallet(brow.index)
                                }
                            }
                        }
                        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.divider }
                    }
                }
            }
        }
    }

    Component {
        id: transactionsTable
        Item {
            id: tt
            readonly property real share: (width - 32) / 12
            Rectangle {
                width: parent.width; height: 48; color: Theme.surfaceMuted
                Row {
                    x: 16
                    HeaderCell { width: tt.share * 3; text: "Date & time" }
                    HeaderCell { width: tt.share * 3; text: "Customer" }
                    HeaderCell { width: tt.share * 2; text: "Type" }
                    HeaderCell { width: tt.share * 2; text: "Change" }
                    HeaderCell { width: tt.share * 2; text: "Balance after" }
                }
            }
            Item {
                y: 48
                width: parent.width
                height: parent.height - 48
                BusyIndicator { anchors.centerIn: parent; visible: ctl.entriesLoading; running: visible }
                EmptyState {
                    anchors.centerIn: parent
                    visible: !ctl.entriesLoading && ctl.entriesError !== ""
                    name: "walletEntriesError"
                    glyph: "\u24D8"
                    message: ctl.entriesError
                    actionText: "Try again"
                    onActed: ctl.retryTransactions()
                }
                EmptyState {
                    anchors.centerIn: parent
                    visible: !ctl.entriesLoading && ctl.entriesError === "" && ctl.entryRows.length === 0
                    name: "walletEntriesEmpty"
                    glyph: "\u2637"
                    message: "No transactions found"
                }
                ListView {
                    id: entryList
                    anchors.fill: parent
                    visible: !ctl.entriesLoading && ctl.entriesError === ""
                    clip: true
                    model: ctl.entryRows
                    delegate: Item {
                        id: erow
                        required property var modelData
                        required property int index
                        objectName: "entryRow-" + index
                        width: entryList.width
                        height: 44
                        Row {
                            x: 16
                            height: parent.height
                            Label { width: tt.share * 3; height: parent.height; verticalAlignment: Text.AlignVCenter; text: erow.modelData.when; elide: Text.ElideRight }
                            Label { width: tt.share * 3; height: parent.height; verticalAlignment: Text.AlignVCenter; text: erow.modelData.customerName; textFormat: Text.PlainText; font.weight: Font.DemiBold; elide: Text.ElideRight; rightPadding: 8 }
                            Label { objectName: "entryType-" + erow.index; width: tt.share * 2; height: parent.height; verticalAlignment: Text.AlignVCenter; text: erow.modelData.typeLabel; elide: Text.ElideRight }
                            Item {
                                width: tt.share * 2; height: parent.height
                                Row {
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 2
                                    Label { objectName: "entrySign-" + erow.index; text: erow.modelData.sign; color: erow.modelData.positive ? Theme.success : Theme.danger; font.pixelSize: 14; anchors.verticalCenter: parent.verticalCenter }
                                    CurrencyText { amount: erow.modelData.magnitude; size: 14; symbolSize: 10; color: erow.modelData.positive ? Theme.success : Theme.danger }
                                }
                            }
                            Item {
                                width: tt.share * 2; height: parent.height
                                CurrencyText { anchors.verticalCenter: parent.verticalCenter; amount: erow.modelData.balanceAfter; size: 14; symbolSize: 10 }
                            }
                        }
                        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.divider }
                    }
                }
            }
        }
    }
}
