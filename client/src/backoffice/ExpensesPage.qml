import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The More page's Expenses module: the server's expense report for a range of
// days with its summary cards, breakdown and ledger, and "Add Expense"; each
// for a role that may use it (a role that only records expenses sees why no
// list is shown, one that only reads them has no "Add Expense").
Item {
    id: page
    objectName: "expensesPage"

    ExpensesPageController {
        id: ctl
        services: Services
    }

    readonly property bool tall: height >= 560

    component SummaryCard: Rectangle {
        id: card
        property string title
        property var amount
        property string glyph
        property color accent
        Layout.fillWidth: true
        Layout.preferredHeight: 84
        radius: Theme.radiusCard
        color: Theme.surface
        border.color: Theme.border
        RowLayout {
            anchors.fill: parent
            anchors.margins: Theme.spacingMd
            spacing: Theme.spacingMd
            Rectangle {
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40
                radius: 20
                color: Qt.rgba(card.accent.r, card.accent.g, card.accent.b, 0.12)
                Label { anchors.centerIn: parent; text: card.glyph; color: card.accent; font.pixelSize: Theme.fontTitle }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: Theme.spacingXxs
                AppText { text: card.title; size: Theme.fontSmall; color: Theme.textSecondary; Layout.fillWidth: true; elide: Text.ElideRight }
                CurrencyText { objectName: card.objectName + "Amount"; amount: card.amount; color: card.accent; size: Theme.fontTitle }
            }
        }
    }

    // A ledger column is `share` units of the ledger wide, the same in the
    // heading and in every row whatever the row holds.
    component Cell: ColumnLayout {
        property real share: 1
        property real unit: 0
        Layout.fillWidth: false
        Layout.preferredWidth: share * unit
        Layout.minimumWidth: share * unit
        Layout.maximumWidth: share * unit
        Layout.alignment: Qt.AlignVCenter
        spacing: 2
    }

    component HeaderCell: AppText {
        property real share: 1
        property real unit: 0
        Layout.fillWidth: false
        Layout.preferredWidth: share * unit
        Layout.minimumWidth: share * unit
        Layout.maximumWidth: share * unit
        elide: Text.ElideRight
        size: Theme.fontSmall
        font.weight: Font.DemiBold
        color: Theme.textSecondary
    }

    component LedgerMessage: ColumnLayout {
        id: message
        property string text
        property string glyph
        property bool withRetry: false
        property string textName: "expensesLedgerMessage"
        spacing: Theme.spacingSm
        Label { Layout.alignment: Qt.AlignHCenter; text: message.glyph; font.pixelSize: Theme.fontHeadline; color: Theme.textSecondary }
        AppText {
            objectName: message.textName
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: 520
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: message.text
            color: Theme.textSecondary
        }
        Button {
            objectName: "expensesTryAgain"
            visible: message.withRetry
            Layout.alignment: Qt.AlignHCenter
            text: "Try again"
            onClicked: ctl.reload()
        }
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        anchors.margins: Theme.spacingLg
        contentHeight: page.tall ? height : column.implicitHeight
        interactive: !page.tall
        clip: true

        ColumnLayout {
            id: column
            width: scroller.width
            height: page.tall ? scroller.height : implicitHeight
            spacing: Theme.spacingMd

            // ---- overview ----
            GridLayout {
                id: overview
                readonly property bool wide: width >= 1200
                Layout.fillWidth: true
                columns: wide ? 2 : 1
                columnSpacing: Theme.spacingMd
                rowSpacing: Theme.spacingMd
                GridLayout {
                    visible: ctl.canRead
                    Layout.fillWidth: true
                    columns: overview.wide ? 4 : (overview.width >= 560 ? 2 : 1)
                    columnSpacing: Theme.spacingMd
                    rowSpacing: Theme.spacingMd
                    SummaryCard { objectName: "expensesTotal"; title: "Total Expenses"; amount: ctl.summary.totalAmount; glyph: "\u03A3"; accent: Theme.brand }
                    SummaryCard { objectName: "expensesOperational"; title: "Operational Expenses"; amount: ctl.summary.expenseAmount; glyph: "\u2692"; accent: Theme.danger }
                    SummaryCard { objectName: "expensesWithdrawals"; title: "Drawer Withdrawals"; amount: ctl.summary.withdrawalAmount; glyph: "\u21E5"; accent: Theme.warning }
                    SummaryCard { objectName: "expensesCredit"; title: "Credit Expenses"; amount: ctl.summary.creditAmount; glyph: "\u25A4"; accent: Theme.info }
                }
                // A role that may record expenses but not read them: no list, and no refusal either.
                AppText {
                    objectName: "expensesNotListed"
                    visible: !ctl.canRead
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: "Your role can record expenses but not view the ones recorded."
                    color: Theme.textSecondary
                }
                RowLayout {
                    Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                    spacing: Theme.spacingSm
                    ToolButton {
                        objectName: "expensesRefresh"
                        visible: ctl.canRead
                        enabled: !ctl.loading
                        text: ctl.loading ? "" : "\u21BB"
                        font.pixelSize: Theme.fontTitle
                        ToolTip.visible: hovered
                        ToolTip.text: "Refresh expenses"
                        onClicked: ctl.reload()
                        BusyIndicator { anchors.centerIn: parent; width: 20; height: 20; running: ctl.loading; visible: running }
                    }
                    GlossyButton {
                        objectName: "expensesBreakdown"
                        visible: ctl.canRead
                        label: "Breakdown"
                        variant: "secondary"
                        nominalHeight: Theme.touchTarget
                        onTriggered: Ui.openDialog("ExpenseBreakdownDialog", { sections: ctl.breakdown })
                    }
                    GlossyButton {
                        objectName: "expensesAdd"
                        visible: ctl.canManage
                        label: "Add Expense"
                        iconText: "+"
                        nominalHeight: Theme.touchTarget
                        onTriggered: ctl.addExpense()
                    }
                }
            }

            // ---- filters ----
            GridLayout {
                id: filters
                visible: ctl.canRead
                // One row from a page 900 wide (the page's, not this row's, which its margins narrow).
                readonly property bool wide: page.width >= 900
                Layout.fillWidth: true
                columns: wide ? 2 : 1
                // The chips' row takes what the drop-downs leave (its spacer grows): a layout
                // none of whose parts may grow stays as narrow as its parts, and this one then
                // never reached the 900 that puts chips and drop-downs on one row.
                RowLayout {
                    Layout.fillWidth: true
                    spacing: Theme.spacingSm
                    Repeater {
                        model: [ { key: "today", label: "Today" }, { key: "week", label: "This Week" },
                                 { key: "month", label: "This Month" }, { key: "custom", label: "Custom" } ]
                        delegate: Button {
                            id: chip
                            required property var modelData
                            readonly property bool selected: ctl.preset === modelData.key
                            objectName: "expensesPreset-" + modelData.key
                            text: modelData.label
                            implicitHeight: Theme.touchTarget
                            background: Rectangle {
                                radius: height / 2
                                color: chip.selected ? Theme.brand : Theme.surface
                                border.color: chip.selected ? Theme.brand : Theme.border
                            }
                            contentItem: Label {
                                text: chip.text
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                color: chip.selected ? Theme.onBrand : Theme.textPrimary
                                font.weight: chip.selected ? Font.DemiBold : Font.Normal
                            }
                            ToolTip.visible: modelData.key === "custom" && hovered
                            ToolTip.text: ctl.customTooltip
                            onClicked: ctl.applyPreset(modelData.key)
                        }
                    }
                    Item { Layout.fillWidth: true }
                }
                RowLayout {
                    Layout.alignment: Qt.AlignRight
                    spacing: Theme.spacingSm
                    AppText { text: "Payment"; size: Theme.fontSmall; color: Theme.textSecondary }
                    AppComboBox {
                        id: paymentFilter
                        objectName: "expensesPaymentFilter"
                        delegate: ItemDelegate {
                            required property var modelData
                            required property int index
                            objectName: "paymentFilterOption-" + modelData.key
                            width: paymentFilter.width
                            text: modelData.label
                            highlighted: paymentFilter.highlightedIndex === index
                        }
                        implicitWidth: 170
                        model: ctl.paymentOptions
                        textRole: "label"
                        valueRole: "key"
                        currentIndex: indexOfValue(ctl.paymentFilter)
                        onActivated: ctl.setPaymentFilter(currentValue)
                    }
                    AppText { text: "Category"; size: Theme.fontSmall; color: Theme.textSecondary }
                    AppComboBox {
                        id: categoryFilter
                        objectName: "expensesCategoryFilter"
                        delegate: ItemDelegate {
                            required property var modelData
                            required property int index
                            objectName: "categoryFilterOption-" + modelData.key
                            width: categoryFilter.width
                            text: modelData.label
                            highlighted: categoryFilter.highlightedIndex === index
                        }
                        implicitWidth: 190
                        model: ctl.categoryOptions
                        textRole: "label"
                        valueRole: "key"
                        currentIndex: indexOfValue(ctl.categoryFilter)
                        onActivated: ctl.setCategoryFilter(currentValue)
                    }
                }
            }

            // ---- ledger ----
            Rectangle {
                id: ledger
                objectName: "expensesLedger"
                visible: ctl.canRead
                // Columns share the row's width in units: 18 of them beside the margins and the six gaps.
                readonly property real unit: (sideways.contentWidth - 2 * Theme.spacingMd - 6 * 12) / 18
                Layout.fillWidth: true
                Layout.fillHeight: page.tall
                Layout.preferredHeight: page.tall ? -1 : 500
                radius: Theme.radius
                color: Theme.surface
                border.color: Theme.border
                clip: true

                Flickable {
                    id: sideways
                    anchors.fill: parent
                    anchors.bottomMargin: bar.visible ? bar.height : 0
                    contentWidth: Math.max(width, 1040)
                    contentHeight: height
                    flickableDirection: Flickable.HorizontalFlick
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.horizontal: ScrollBar { id: bar; policy: sideways.contentWidth > sideways.width ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }

                    ColumnLayout {
                        width: sideways.contentWidth
                        height: sideways.height
                        spacing: 0
                        Rectangle {
                            Layout.fillWidth: true
                            Layout.preferredHeight: 44
                            color: Theme.surfaceTinted
                            RowLayout {
                                anchors.fill: parent
                                anchors.leftMargin: Theme.spacingMd
                                anchors.rightMargin: Theme.spacingMd
                                spacing: 12
                                HeaderCell { objectName: "expenseHeader-0"; unit: ledger.unit; share: 4; text: "Description" }
                                HeaderCell { objectName: "expenseHeader-1"; unit: ledger.unit; share: 2; text: "Category" }
                                HeaderCell { objectName: "expenseHeader-2"; unit: ledger.unit; share: 2; text: "Payment" }
                                HeaderCell { objectName: "expenseHeader-3"; unit: ledger.unit; share: 3; text: "Date & time" }
                                HeaderCell { objectName: "expenseHeader-4"; unit: ledger.unit; share: 2; text: "Staff" }
                                HeaderCell { objectName: "expenseHeader-5"; unit: ledger.unit; share: 3; text: "Shift" }
                                HeaderCell { objectName: "expenseHeader-6"; unit: ledger.unit; share: 2; text: "Amount"; horizontalAlignment: Text.AlignRight }
                            }
                        }
                        Item {
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            BusyIndicator { objectName: "expensesLoading"; anchors.centerIn: parent; running: ctl.loading; visible: running }
                            LedgerMessage {
                                anchors.centerIn: parent
                                visible: !ctl.loading && ctl.errorText !== ""
                                text: ctl.errorText
                                glyph: "\u26A0"
                                withRetry: true
                            }
                            LedgerMessage {
                                anchors.centerIn: parent
                                visible: !ctl.loading && ctl.errorText === "" && ctl.entries.length === 0
                                textName: "expensesEmptyMessage"
                                text: "No expenses found for the selected range."
                                glyph: "\u2637"
                            }
                            ListView {
                                id: rows
                                anchors.fill: parent
                                clip: true
                                visible: !ctl.loading && ctl.errorText === ""
                                model: ctl.entries
                                boundsBehavior: Flickable.StopAtBounds
                                ScrollBar.vertical: ScrollBar {}
                                delegate: Rectangle {
                                    id: row
                                    required property var modelData
                                    required property int index
                                    objectName: "expenseRow-" + index
                                    width: rows.width
                                    height: Math.max(64, line.implicitHeight + 16)
                                    color: Theme.surface
                                    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.divider }
                                    RowLayout {
                                        id: line
                                        anchors.fill: parent
                                        anchors.leftMargin: Theme.spacingMd
                                        anchors.rightMargin: Theme.spacingMd
                                        spacing: 12
                                        Cell {
                                            objectName: "expenseCell-" + row.index + "-0"
                                            unit: ledger.unit
                                            share: 4
                                            AppText {
                                                objectName: "expenseDescription-" + row.index
                                                Layout.fillWidth: true
                                                text: row.modelData.description
                                                font.weight: Font.DemiBold
                                                maximumLineCount: 2
                                                wrapMode: Text.Wrap
                                                elide: Text.ElideRight
                                                ToolTip.visible: descArea.hovered
                                                ToolTip.text: row.modelData.description
                                                HoverHandler { id: descArea }
                                            }
                                            AppText {
                                                visible: row.modelData.invoiceRef !== ""
                                                Layout.fillWidth: true
                                                text: "Ref: " + row.modelData.invoiceRef
                                                size: Theme.fontSmall
                                                color: Theme.textSecondary
                                                elide: Text.ElideRight
                                            }
                                        }
                                        Cell {
                                            objectName: "expenseCell-" + row.index + "-1"
                                            unit: ledger.unit
                                            share: 2
                                            AppText { objectName: "expenseCategory-" + row.index; Layout.fillWidth: true; text: row.modelData.category; maximumLineCount: 2; wrapMode: Text.Wrap; elide: Text.ElideRight }
                                        }
                                        Cell {
                                            objectName: "expenseCell-" + row.index + "-2"
                                            unit: ledger.unit
                                            share: 2
                                            Rectangle {
                                                readonly property color tone: row.modelData.credit ? Theme.info : Theme.brand
                                                implicitWidth: chip.implicitWidth + 16
                                                implicitHeight: chip.implicitHeight + 6
                                                radius: height / 2
                                                color: Qt.rgba(tone.r, tone.g, tone.b, 0.12)
                                                AppText { id: chip; objectName: "expensePayment-" + row.index; anchors.centerIn: parent; text: row.modelData.payment; size: Theme.fontSmall; color: parent.tone; font.weight: Font.DemiBold }
                                            }
                                        }
                                        Cell {
                                            objectName: "expenseCell-" + row.index + "-3"
                                            unit: ledger.unit
                                            share: 3
                                            AppText { objectName: "expenseDate-" + row.index; text: row.modelData.date }
                                            AppText { text: row.modelData.time; size: Theme.fontSmall; color: Theme.textSecondary }
                                        }
                                        Cell {
                                            objectName: "expenseCell-" + row.index + "-4"
                                            unit: ledger.unit
                                            share: 2
                                            AppText { objectName: "expenseStaff-" + row.index; Layout.fillWidth: true; text: row.modelData.staff; elide: Text.ElideRight }
                                        }
                                        Cell {
                                            objectName: "expenseCell-" + row.index + "-5"
                                            unit: ledger.unit
                                            share: 3
                                            AppText {
                                                objectName: "expenseShift-" + row.index
                                                Layout.fillWidth: true
                                                text: row.modelData.shift
                                                elide: Text.ElideRight
                                                ToolTip.visible: shiftArea.hovered
                                                ToolTip.text: row.modelData.shiftTooltip
                                                HoverHandler { id: shiftArea }
                                            }
                                            AppText { visible: row.modelData.shiftOpened !== ""; text: row.modelData.shiftOpened; size: Theme.fontSmall; color: Theme.textSecondary }
                                        }
                                        Cell {
                                            objectName: "expenseCell-" + row.index + "-6"
                                            unit: ledger.unit
                                            share: 2
                                            CurrencyText { objectName: "expenseAmount-" + row.index; Layout.alignment: Qt.AlignRight; amount: row.modelData.amount; fontWeight: Font.Bold; size: Theme.fontBody }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }

            // With no ledger (a role that only records) the page keeps to its top.
            Item {
                visible: !ctl.canRead
                Layout.fillHeight: true
            }

            AppText {
                objectName: "expensesCount"
                visible: ctl.canRead && !ctl.loading && ctl.errorText === ""
                text: ctl.countText
                size: Theme.fontSmall
                color: Theme.textSecondary
            }
        }
    }
}
