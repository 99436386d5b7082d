import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The bar across the top of the main window: logo, shift pill, sync and
// backup status, the pickup and delivery board, the cash drawer and the staff
// member's menu. State lives in TopHeaderController.
Rectangle {
    id: header
    objectName: "topHeader"
    implicitHeight: 64
    color: Theme.surface
    border.color: Theme.border
    readonly property int cornerRadius: 12
    // The main window's controller: the caller-ID button reaches billing through it, the pickup and
    // delivery board bills orders and starts new ones through it.
    property var mainWindow: null

    TopHeaderController {
        id: ctl
        services: Services
        session: Session
    }

    component HeaderButton: AbstractButton {
        id: button
        property string glyph: ""
        property string label: ""
        property int badgeCount: 0
        property bool highlightBadge: false
        implicitHeight: 44
        implicitWidth: row.implicitWidth + 28
        background: Rectangle {
            radius: header.cornerRadius
            color: button.hovered ? Theme.surfaceTinted : Theme.surface
            border.color: Theme.border
        }
        contentItem: Item {
            RowLayout {
                id: row
                anchors.centerIn: parent
                spacing: Theme.spacingSm
                Label { text: button.glyph; font.pixelSize: Theme.fontTitle; color: Theme.brand }
                Label { text: button.label; font.pixelSize: Theme.fontBody; font.weight: Font.DemiBold; color: Theme.textPrimary }
            }
        }
        Rectangle {
            objectName: button.objectName + "-badge"
            visible: button.badgeCount >= 1
            x: button.width - width + 8
            y: -8
            height: 24
            width: Math.max(24, badgeText.implicitWidth + 12)
            radius: Theme.radius
            color: button.highlightBadge ? Theme.danger : Theme.surfaceMuted
            Label {
                id: badgeText
                anchors.centerIn: parent
                text: button.badgeCount
                font.pixelSize: Theme.fontSmall
                font.weight: Font.Bold
                color: button.highlightBadge ? Theme.onBrand : Theme.textPrimary
            }
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: Theme.spacingLg
        anchors.rightMargin: Theme.spacingLg
        spacing: Theme.spacingMd

        Row {
            spacing: Theme.spacingSm
            Rectangle {
                width: 32; height: 32; radius: 9
                color: Theme.brand
                Label { anchors.centerIn: parent; text: "R"; color: Theme.onBrand; font.pixelSize: Theme.fontTitle; font.bold: true }
            }
            Label { text: "Ravelto"; font.pixelSize: Theme.fontTitleLarge; font.bold: true; color: Theme.brand; anchors.verticalCenter: parent.verticalCenter }
        }
        ShiftStatusBanner {}
        Item { Layout.fillWidth: true }

        // The caller-ID button, for staff who may read caller ID; a new staff
        // member or account builds a new button with fresh state.
        Loader {
            id: callerIdSlot
            objectName: "callerIdSlot"
            readonly property string identity: header.mainWindow && header.mainWindow.canReadCallerId ? ctl.callerIdIdentity : ""
            property string built: ""
            Layout.preferredWidth: active ? 44 : 0
            Layout.preferredHeight: 44
            active: identity !== ""
            onIdentityChanged: {
                if (identity === built) return
                built = identity
                sourceComponent = null
                if (identity !== "") sourceComponent = callerIdComponent
            }
            Component.onCompleted: { built = identity; if (identity !== "") sourceComponent = callerIdComponent }
        }
        Component {
            id: callerIdComponent
            CallerIdButton { mainWindow: header.mainWindow }
        }

        StatusIconButton {
            objectName: "syncButton"
            glyph: "\u21BB"
            iconColor: ctl.syncColor
            backgroundColor: Theme.surfaceMuted
            tooltip: ctl.syncTooltip
            pulse: ctl.syncBusy
            spin: ctl.syncBusy
            enabled: !Session.configRefreshInProgress
            onClicked: ctl.refreshConfigs()
        }
        StatusIconButton {
            objectName: "backupButton"
            glyph: ctl.backupOn ? "\u2601" : "\u2298"
            iconColor: ctl.backupAttention ? Theme.warningText : Theme.textSecondary
            backgroundColor: ctl.backupAttention ? Theme.warningFill : Theme.surfaceMuted
            tooltip: ctl.backupTooltip
            pulse: ctl.backupRunning
            enabled: ctl.canRunBackup
            onClicked: ctl.runBackup()
        }
        Rectangle { Layout.preferredWidth: 1; Layout.preferredHeight: 28; color: Theme.border }
        HeaderButton {
            objectName: "pickupDeliveryButton"
            glyph: "\u25D2"
            label: ctl.pickupLabel
            badgeCount: ctl.countEnabled ? ctl.pickupCount : 0
            highlightBadge: true
            onClicked: Ui.openDialog("PickupDeliveryBoardDialog", { mainWindow: header.mainWindow, showOnline: ctl.countEnabled })
        }
        HeaderButton {
            objectName: "drawerButton"
            glyph: "\u25A3"
            label: "Drawer"
            onClicked: ctl.openDrawer()
        }
        AbstractButton {
            id: avatar
            objectName: "avatarButton"
            implicitWidth: 44
            implicitHeight: 44
            // No tooltip over the open menu, which shows the same name.
            ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs; ToolTip.visible: hovered && !menu.visible
            ToolTip.text: ctl.staffName
            Accessible.name: ctl.staffName
            background: Rectangle { radius: width / 2; color: Theme.brandWash }
            contentItem: Label {
                text: ctl.avatarLetter
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: Theme.fontSubtitle
                font.weight: Font.Bold
                color: Theme.brand
            }
            onClicked: menu.open()
            AppMenu {
                id: menu
                y: 50
                x: avatar.width - width
                background: Rectangle { implicitWidth: 220; radius: header.cornerRadius; color: Theme.surface; border.color: Theme.border }
                MenuItem {
                    enabled: false
                    // A long name wraps inside the menu rather than running past its edge.
                    contentItem: Column {
                        spacing: Theme.spacingXxs
                        Label { objectName: "menuStaffName"; width: parent.width; wrapMode: Text.Wrap; text: ctl.staffName; font.weight: Font.Bold; color: Theme.textPrimary; textFormat: Text.PlainText }
                        Label { visible: ctl.staffRole !== ""; width: parent.width; wrapMode: Text.Wrap; text: ctl.staffRole; font.pixelSize: Theme.fontCaption; color: Theme.textSecondary; textFormat: Text.PlainText }
                    }
                }
                MenuSeparator {}
                MenuItem {
                    objectName: "logoutItem"
                    text: "\u238B  Log out"
                    enabled: !ctl.signingOut
                    palette.windowText: Theme.danger
                    onTriggered: ctl.logout()
                }
            }
        }
    }
}
