import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto
import Ravelto.Core

// The Customers page: filters and the import and add buttons, the customer
// table (at least 940 px wide, scrolling sideways when narrower) and the
// footer with the range, rows per page and the pager. State and words live
// in CustomersPageController.
Item {
    id: page
    objectName: "customersPage"
    property var mainWindow: null
    property alias controller: ctl

    CustomersPageController { id: ctl; services: Services }
    Component.onCompleted: Qt.callLater(ctl.start)

    readonly property var typeEntries: ["All types", "Individual", "Business"]
    readonly property var balanceEntries: ["All balances", "Has wallet funds", "Zero balance", "Credit owed"]
    readonly property var columnShares: [3, 2, 2, 3, 2, 2]

    component HeaderCell: Label {
        font.pixelSize: Theme.fontSmall
        font.weight: Font.Bold
        color: Theme.textSecondary
        elide: Text.ElideRight
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.spacingLg
        spacing: Theme.spacingMd

        // ---- tool bar ----
        GridLayout {
            id: toolbar
            Layout.fillWidth: true
            columns: width >= 1156 ? 2 : 1
            columnSpacing: Theme.spacingMd
            rowSpacing: Theme.spacingSm
            Flow {
                Layout.fillWidth: true
                spacing: Theme.spacingMd
                AppTextField {
                    id: searchField
                    objectName: "customerSearch"
                    width: 320
                    placeholderText: "Name, customer ID, phone, or email"
                    maximumLength: 200
                    leftPadding: 36
                    rightPadding: text !== "" ? 48 : 14
                    text: ctl.searchText
                    onTextEdited: ctl.searchText = text
                    Accessible.name: "Search customers"
                    Label { text: "\u2315"; anchors.left: parent.left; anchors.leftMargin: 12; anchors.verticalCenter: parent.verticalCenter; color: Theme.textSecondary }
                    ToolButton {
                        objectName: "clearCustomerSearch"
                        visible: searchField.text !== ""
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        implicitWidth: 44
                        implicitHeight: 44
                        text: "\u2715"
                        ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs; ToolTip.visible: hovered
                        ToolTip.text: "Clear search"
                        onClicked: ctl.clearSearch()
                    }
                }
                AppComboBox {
                    objectName: "customerTypeFilter"
                    width: 170
                    height: Theme.touchTarget
                    model: page.typeEntries
                    currentIndex: ctl.typeFilter
                    displayText: "Type: " + currentText
                    onActivated: (index) => ctl.typeFilter = index
                }
                AppComboBox {
                    objectName: "customerBalanceFilter"
                    width: 230
                    height: Theme.touchTarget
                    model: page.balanceEntries
                    currentIndex: ctl.balanceFilter
                    displayText: "Balance: " + currentText
                    onActivated: (index) => ctl.balanceFilter = index
                }
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight | Qt.AlignTop
                spacing: Theme.spacingMd
                GlossyButton {
                    objectName: "importCustomers"
                    variant: "secondary"
                    backgroundColor: Theme.surface
                    foregroundColor: Theme.brand
                    iconText: "\u2912"
                    label: "Import Customers"
                    nominalHeight: Theme.touchTarget
                    onTriggered: ctl.importCustomers()
                }
                GlossyButton {
                    objectName: "addCustomer"
                    iconText: "+"
                    label: "Add Customer"
                    nominalHeight: Theme.touchTarget
                    onTriggered: ctl.addCustomer()
                }
            }
        }

        // ---- table ----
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
                contentWidth: Math.max(width, 940)
                contentHeight: height
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                interactive: contentWidth > width
                ScrollBar.horizontal: ScrollBar { policy: sideways.contentWidth > sideways.width ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }
                Item {
                    id: table
                    width: sideways.contentWidth
                    height: sideways.height
                    readonly property real shareWidth: (width - 52 - 32) / 14
                    Row {
                        id: heading
                        x: 16
                        height: 44
                        Repeater {
                            model: ["Customer", "Customer ID", "Phone", "Email", "Type", "Wallet / credit"]
                            delegate: HeaderCell {
                                required property var modelData
                                required property int index
                                width: table.shareWidth * page.columnShares[index]
                                height: heading.height
                                verticalAlignment: Text.AlignVCenter
                                text: modelData
                            }
                        }
                    }
                    Rectangle { y: heading.height; width: parent.width; height: 1; color: Theme.divider }
                    Item {
                        id: body
                        y: heading.height + 1
                        width: parent.width
                        height: parent.height - y
                        BusyIndicator {
                            objectName: "customersLoading"
                            anchors.centerIn: parent
                            visible: ctl.loading
                            running: visible
                        }
                        ColumnLayout {
                            anchors.centerIn: parent
                            visible: !ctl.loading && ctl.errorText !== ""
                            spacing: Theme.spacingSm
                            AppText { objectName: "customersError"; text: ctl.errorText; color: Theme.error; Layout.alignment: Qt.AlignHCenter }
                            Button { objectName: "customersRetry"; text: "Try again"; Layout.alignment: Qt.AlignHCenter; implicitHeight: 44; onClicked: ctl.retry() }
                        }
                        ColumnLayout {
                            anchors.centerIn: parent
                            visible: !ctl.loading && ctl.errorText === "" && ctl.rows.length === 0
                            spacing: Theme.spacingSm
                            Label { text: "\u263A"; font.pixelSize: 32; color: Theme.textMuted; Layout.alignment: Qt.AlignHCenter }
                            AppText {
                                objectName: "customersEmpty"
                                text: ctl.hasFilters ? "No customers match these filters" : "No customers yet"
                                color: Theme.textSecondary
                                Layout.alignment: Qt.AlignHCenter
                            }
                            Button {
                                objectName: "clearCustomerFilters"
                                visible: ctl.hasFilters
                                text: "Clear filters"
                                implicitHeight: 44
                                Layout.alignment: Qt.AlignHCenter
                                onClicked: ctl.clearFilters()
                            }
                        }
                        ListView {
                            id: list
                            objectName: "customerList"
                            anchors.fill: parent
                            visible: !ctl.loading && ctl.errorText === "" && ctl.rows.length > 0
                            clip: true
                            model: ctl.rows
                            boundsBehavior: Flickable.StopAtBounds
                            ScrollBar.vertical: ScrollBar {}
                            delegate: ItemDelegate {
                                id: row
                                required property var modelData
                                required property int index
                                objectName: "customerRow-" + index
                                width: list.width
                                height: 58
                                padding: 0
                                topPadding: 0
                                bottomPadding: 0
                                leftPadding: 0
                                rightPadding: 0
                                topInset: 0
                                bottomInset: 0
                                background: Rectangle { color: row.index % 2 === 1 ? Theme.rowStripe : Theme.surface }
                                onClicked: ctl.showDetails(row.index)
                                contentItem: Row {
                                    x: 16
                                    Item {
                                        width: table.shareWidth * 3
                                        height: row.height
                                        Row {
                                            anchors.verticalCenter: parent.verticalCenter
                                            spacing: 10
                                            Rectangle {
                                                width: 32; height: 32; radius: 16
                                                color: Theme.brandTint
                                                Label { anchors.centerIn: parent; text: row.modelData.letter; color: Theme.brand; font.weight: Font.Bold }
                                            }
                                            Label {
                                                width: table.shareWidth * 3 - 52
                                                anchors.verticalCenter: parent.verticalCenter
                                                text: row.modelData.name
                                                textFormat: Text.PlainText
                                                font.weight: Font.Bold
                                                elide: Text.ElideRight
                                            }
                                        }
                                    }
                                    Repeater {
                                        model: [
                                            { text: row.modelData.customerIdText, share: 2 },
                                            { text: row.modelData.phoneText, share: 2 },
                                            { text: row.modelData.emailText, share: 3 },
                                            { text: row.modelData.typeLabel, share: 2 }
                                        ]
                                        delegate: Label {
                                            required property var modelData
                                            width: table.shareWidth * modelData.share
                                            height: row.height
                                            verticalAlignment: Text.AlignVCenter
                                            rightPadding: 8
                                            text: modelData.text
                                            textFormat: Text.PlainText
                                            elide: Text.ElideRight
                                            color: Theme.textPrimary
                                        }
                                    }
                                    Item {
                                        width: table.shareWidth * 2
                                        height: row.height
                                        Label {
                                            visible: row.modelData.creditBalance === 0
                                            anchors.verticalCenter: parent.verticalCenter
                                            text: "\u2014"
                                        }
                                        Column {
                                            visible: row.modelData.creditBalance !== 0
                                            anchors.verticalCenter: parent.verticalCenter
                                            Label {
                                                visible: row.modelData.owes
                                                text: "Credit owed"
                                                font.pixelSize: Theme.fontCaption
                                                color: Theme.danger
                                            }
                                            CurrencyText {
                                                objectName: "customerBalance-" + row.index
                                                amount: row.modelData.balanceMagnitude
                                                size: Theme.fontBody
                                                symbolSize: 11
                                                color: row.modelData.owes ? Theme.danger : Theme.textPrimary
                                            }
                                        }
                                    }
                                    ToolButton {
                                        objectName: "editCustomer-" + row.index
                                        width: 52
                                        height: row.height
                                        text: "\u270E"
                                        ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs; ToolTip.visible: hovered
                                        ToolTip.text: "Edit " + row.modelData.name
                                        Accessible.name: "Edit " + row.modelData.name
                                        onClicked: ctl.editCustomer(row.index)
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }

        // ---- footer ----
        Flow {
            Layout.fillWidth: true
            spacing: Theme.spacingLg
            Label { objectName: "customersRange"; text: ctl.rangeText; height: 44; verticalAlignment: Text.AlignVCenter; color: Theme.textSecondary }
            Row {
                spacing: Theme.spacingSm
                Label { text: "Rows per page"; height: 44; verticalAlignment: Text.AlignVCenter; color: Theme.textSecondary }
                AppComboBox {
                    objectName: "customersPageSize"
                    width: 90
                    height: 44
                    model: [10, 25, 50]
                    currentIndex: [10, 25, 50].indexOf(ctl.pageSize)
                    onActivated: (index) => ctl.pageSize = [10, 25, 50][index]
                }
            }
            Row {
                spacing: Theme.spacingSm
                ToolButton {
                    objectName: "customersPrevious"
                    width: 44; height: 44
                    text: "\u2039"
                    enabled: ctl.canPrevious
                    ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs; ToolTip.visible: hovered
                    ToolTip.text: "Previous page"
                    onClicked: ctl.previousPage()
                }
                Label { objectName: "customersPageText"; text: ctl.pageText; height: 44; verticalAlignment: Text.AlignVCenter }
                ToolButton {
                    objectName: "customersNext"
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
