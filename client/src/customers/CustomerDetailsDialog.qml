import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// One customer: "Details" (the wallet or credit figure and the contact data)
// and "Orders" (the order history by period, 10 a page). It only reads.
DialogFrame {
    id: dialog
    objectName: "customerDetailsDialog"
    property var controller: null
    readonly property var c: controller ? controller.customer : ({})
    width: Math.min(720, parent ? parent.width - 32 : 720)
    height: Math.min(620, parent ? parent.height - 32 : 620)
    padding: 0

    contentItem: ColumnLayout {
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: Theme.spacingLg
            spacing: Theme.spacingMd
            Rectangle {
                width: 40; height: 40; radius: 20
                color: Theme.brandTint
                Label { anchors.centerIn: parent; text: dialog.c.letter || "?"; color: Theme.brand; font.weight: Font.Bold; font.pixelSize: Theme.fontLead }
            }
            TitleText { objectName: "customerDetailsName"; text: dialog.c.name || ""; Layout.fillWidth: true; wrapMode: Text.NoWrap; elide: Text.ElideRight }
            ToolButton {
                objectName: "closeCustomerDetails"
                implicitWidth: 44; implicitHeight: 44
                text: "\u2715"
                ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs; ToolTip.visible: hovered
                ToolTip.text: "Close customer details"
                onClicked: dialog.finish(undefined)
            }
        }
        TabBar {
            id: tabs
            Layout.fillWidth: true
            TabButton { objectName: "customerDetailsTab"; text: "Details"; implicitHeight: 44 }
            TabButton { objectName: "customerOrdersTab"; text: "Orders"; implicitHeight: 44 }
            onCurrentIndexChanged: if (currentIndex === 1 && dialog.controller) dialog.controller.ordersTabShown()
        }
        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabs.currentIndex
            // ---- details ----
            ScrollView {
                clip: true
                contentWidth: availableWidth
                ColumnLayout {
                    width: parent.width
                    spacing: Theme.spacingSm
                    Rectangle {
                        Layout.fillWidth: true
                        Layout.margins: Theme.spacingLg
                        implicitHeight: 84
                        radius: Theme.radius
                        color: dialog.c.owes ? Theme.dangerFill : Theme.brandWash
                        Column {
                            anchors.left: parent.left
                            anchors.leftMargin: Theme.spacingLg
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 4
                            Label { objectName: "customerBalanceLabel"; text: dialog.controller ? dialog.controller.balanceLabel : ""; color: Theme.textSecondary }
                            CurrencyText { objectName: "customerBalanceAmount"; amount: dialog.c.balanceMagnitude; size: Theme.fontHeadline; fontWeight: Font.ExtraBold; color: dialog.c.owes ? Theme.danger : Theme.textPrimary }
                        }
                    }
                    Repeater {
                        model: [
                            { label: "Type", value: dialog.c.typeLabel, key: "type" },
                            { label: "Customer ID", value: dialog.c.customerIdText, key: "code" },
                            { label: "Phone", value: dialog.c.phoneText, key: "phone" },
                            { label: "Email", value: dialog.c.emailText, key: "email" },
                            { label: "Address", value: dialog.c.addressText, key: "address" },
                            { label: "Tax number", value: dialog.c.taxNumberText, key: "tax" }
                        ]
                        delegate: RowLayout {
                            required property var modelData
                            Layout.fillWidth: true
                            Layout.leftMargin: Theme.spacingLg
                            Layout.rightMargin: Theme.spacingLg
                            // One label column, its text on the first line of the value beside it.
                            Label {
                                objectName: "customerDetailLabel-" + modelData.key
                                text: modelData.label
                                Layout.preferredWidth: 110
                                Layout.minimumWidth: 110
                                Layout.maximumWidth: 110
                                Layout.alignment: Qt.AlignTop
                                elide: Text.ElideRight
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.fontBody
                                color: Theme.textSecondary
                            }
                            TextEdit {
                                objectName: "customerDetail-" + modelData.key
                                Layout.fillWidth: true
                                Layout.alignment: Qt.AlignTop
                                font.family: Theme.fontFamily
                                text: modelData.value || "\u2014"
                                readOnly: true
                                selectByMouse: true
                                wrapMode: Text.Wrap
                                textFormat: TextEdit.PlainText
                                font.pixelSize: Theme.fontBody
                                color: Theme.textPrimary
                            }
                        }
                    }
                }
            }
            // ---- orders ----
            ColumnLayout {
                spacing: 0
                RowLayout {
                    Layout.fillWidth: true
                    Layout.margins: Theme.spacingLg
                    Label { text: "Order history"; font.weight: Font.Bold; font.pixelSize: Theme.fontLead; Layout.fillWidth: true }
                    Label { text: "Period"; color: Theme.textSecondary }
                    AppComboBox {
                        objectName: "customerOrderPeriod"
                        Layout.preferredWidth: 160
                        Layout.preferredHeight: 44
                        model: dialog.controller ? dialog.controller.periodLabels : []
                        currentIndex: dialog.controller ? dialog.controller.period : 0
                        onActivated: (index) => dialog.controller.period = index
                    }
                }
                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    BusyIndicator { anchors.centerIn: parent; visible: dialog.controller && dialog.controller.loading; running: visible }
                    ColumnLayout {
                        anchors.centerIn: parent
                        visible: dialog.controller && !dialog.controller.loading && dialog.controller.errorText !== ""
                        AppText { objectName: "customerOrdersError"; text: dialog.controller ? dialog.controller.errorText : ""; color: Theme.error; Layout.alignment: Qt.AlignHCenter }
                        Button { objectName: "customerOrdersRetry"; text: "Try again"; implicitHeight: 44; Layout.alignment: Qt.AlignHCenter; onClicked: dialog.controller.retry() }
                    }
                    AppText {
                        objectName: "customerOrdersEmpty"
                        anchors.centerIn: parent
                        visible: dialog.controller && !dialog.controller.loading && dialog.controller.errorText === "" && dialog.controller.orders.length === 0
                        text: "No orders for this period"
                        color: Theme.textSecondary
                    }
                    ListView {
                        id: orderList
                        anchors.fill: parent
                        visible: dialog.controller && !dialog.controller.loading && dialog.controller.errorText === ""
                        clip: true
                        model: dialog.controller ? dialog.controller.orders : []
                        delegate: ItemDelegate {
                            required property var modelData
                            required property int index
                            objectName: "customerOrder-" + index
                            width: orderList.width
                            height: 58
                            topInset: 0
                            bottomInset: 0
                            onClicked: dialog.controller.openOrder(index)
                            contentItem: RowLayout {
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 2
                                    Label { text: modelData.title; font.weight: Font.DemiBold }
                                    Label { text: modelData.subtitle; color: Theme.textSecondary; font.pixelSize: Theme.fontSmall; elide: Text.ElideRight; Layout.fillWidth: true }
                                }
                                CurrencyText { amount: modelData.grandTotal; size: Theme.fontBody; symbolSize: 11 }
                            }
                            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.divider }
                        }
                    }
                }
                Rectangle { Layout.fillWidth: true; height: 1; color: Theme.divider }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.margins: Theme.spacingSm
                    Label { objectName: "customerOrdersTotal"; text: dialog.controller ? dialog.controller.totalText : ""; Layout.fillWidth: true; leftPadding: Theme.spacingMd; color: Theme.textSecondary }
                    ToolButton {
                        objectName: "customerOrdersPrevious"
                        implicitWidth: 44; implicitHeight: 44
                        text: "\u2039"
                        enabled: dialog.controller && dialog.controller.canPrevious
                        ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs; ToolTip.visible: hovered
                        ToolTip.text: "Previous orders page"
                        onClicked: dialog.controller.previousPage()
                    }
                    Label { objectName: "customerOrdersPage"; text: dialog.controller ? dialog.controller.pageText : "" }
                    ToolButton {
                        objectName: "customerOrdersNext"
                        implicitWidth: 44; implicitHeight: 44
                        text: "\u203A"
                        enabled: dialog.controller && dialog.controller.canNext
                        ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs; ToolTip.visible: hovered
                        ToolTip.text: "Next orders page"
                        onClicked: dialog.controller.nextPage()
                    }
                }
            }
        }
    }
}
