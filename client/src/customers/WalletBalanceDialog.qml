import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// "Update wallet": money into a customer's wallet (or a payment of what they
// owe) or money out of it, checked and sent by WalletBalanceController.
DialogFrame {
    id: dialog
    objectName: "walletBalanceDialog"
    property var controller: null
    readonly property var ctl: controller
    width: Math.min(440, parent ? parent.width - 32 : 440)
    padding: 24
    background: Rectangle { radius: Theme.radiusXl; color: Theme.surface }

    component Choice: AbstractButton {
        id: choice
        property string glyph: ""
        property bool selected: false
        implicitHeight: 46
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        background: Rectangle {
            radius: 10
            color: choice.selected ? Theme.successFill : Theme.surface
            border.width: choice.selected ? 1.5 : 1
            border.color: choice.selected ? Theme.success : Theme.border
        }
        contentItem: RowLayout {
            spacing: 6
            Item { Layout.fillWidth: true }
            Label { text: choice.glyph; color: choice.selected ? Theme.success : Theme.textSecondary; font.pixelSize: Theme.fontLead }
            Label {
                text: choice.text
                color: choice.selected ? Theme.success : Theme.textSecondary
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                Layout.maximumWidth: choice.width - 48
            }
            Item { Layout.fillWidth: true }
        }
    }

    contentItem: ColumnLayout {
        spacing: Theme.spacingMd
        RowLayout {
            Layout.fillWidth: true
            TitleText { text: "Update wallet"; font.weight: Font.ExtraBold; Layout.fillWidth: true }
            ToolButton {
                objectName: "closeWalletDialog"
                implicitWidth: 44; implicitHeight: 44
                text: "\u2715"
                ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs; ToolTip.visible: hovered
                ToolTip.text: "Close"
                onClicked: dialog.finish(undefined)
            }
        }
        AppText { objectName: "walletCustomerName"; text: dialog.ctl.customerName; color: Theme.textSecondary; Layout.fillWidth: true }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 56
            radius: Theme.radius
            color: dialog.ctl.balanceLabel === "Credit owed" ? Theme.dangerFill : Theme.brandWash
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: Theme.spacingLg
                anchors.rightMargin: Theme.spacingLg
                Label { objectName: "walletBalanceLabel"; text: dialog.ctl.balanceLabel; color: Theme.textSecondary; Layout.fillWidth: true }
                CurrencyText { objectName: "walletBalanceAmount"; amount: dialog.ctl.balanceMagnitude; size: 18; symbolSize: 10; fontWeight: Font.ExtraBold }
            }
        }
        Label { text: "Transaction"; font.weight: Font.Bold }
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Choice {
                objectName: "walletAddChoice"
                text: dialog.ctl.addLabel
                glyph: "+"
                selected: dialog.ctl.addMode
                onClicked: dialog.ctl.addMode = true
            }
            Choice {
                objectName: "walletUseChoice"
                text: "Use wallet"
                glyph: "\u2199"
                selected: !dialog.ctl.addMode
                onClicked: dialog.ctl.addMode = false
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Label { text: "Amount"; font.pixelSize: Theme.fontSmall; font.weight: Font.DemiBold; color: Theme.textSecondary }
            AppTextField {
                id: amount
                objectName: "walletAmount"
                Layout.fillWidth: true
                leftPadding: currencyCode.implicitWidth + 20
                text: dialog.ctl.amountText
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                onTextEdited: dialog.ctl.amountText = text
                Keys.onReturnPressed: if (!dialog.ctl.submitting) dialog.ctl.submit()
                Keys.onEnterPressed: if (!dialog.ctl.submitting) dialog.ctl.submit()
                Component.onCompleted: forceActiveFocus()
                // The shop's currency in front of the amount, as every amount shows it.
                Label { id: currencyCode; objectName: "walletAmountCurrency"; text: Helpers.currencyCode(); color: Theme.textSecondary; anchors.left: parent.left; anchors.leftMargin: 10; anchors.verticalCenter: parent.verticalCenter }
            }
        }
        AppText {
            objectName: "walletDrawerNote"
            text: dialog.ctl.drawerNote
            size: Theme.fontSmall
            color: Theme.textSecondary
            Layout.fillWidth: true
        }
        GlossyButton {
            objectName: "walletViewHistory"
            variant: "ghost"
            backgroundColor: Theme.surface
            foregroundColor: Theme.brand
            nominalHeight: Theme.touchTarget
            label: "\u21BA View previous transactions"
            onTriggered: dialog.ctl.viewHistory()
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 10
            CancelButton {
                objectName: "walletCancel"
                enabled: !dialog.ctl.submitting
                onTriggered: dialog.finish(undefined)
            }
            GlossyButton {
                objectName: "walletSubmit"
                label: dialog.ctl.primaryLabel
                nominalHeight: Theme.touchTarget
                loading: dialog.ctl.submitting
                onTriggered: dialog.ctl.submit()
            }
        }
    }
}
