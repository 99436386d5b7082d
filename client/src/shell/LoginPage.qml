import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto
import Ravelto.Core

// Staff sign-in: the active staff as cards ("Who’s billing?") and a PIN panel
// with an on-screen keypad. State and actions live in LoginPageController.
Rectangle {
    id: page
    objectName: "loginPage"
    color: Theme.background

    readonly property real textScale: Math.max(1, Qt.application.font.pixelSize > 0 ? Qt.application.font.pixelSize / 14 : 1)

    LoginPageController {
        id: ctl
        session: Session
        services: Services
        onFocusPinRequested: Qt.callLater(function () { if (ctl.active) pinField.forceActiveFocus() })
        onReleaseFocusRequested: pinField.focus = false
    }

    // The PIN field has the keyboard whenever the page opens with a staff
    // member chosen (after a sign-out too), not only after a failure.
    function focusPin() { if (ctl.active) pinField.forceActiveFocus() }
    Component.onCompleted: Qt.callLater(page.focusPin)
    Connections {
        target: ctl
        function onActiveChanged() { Qt.callLater(page.focusPin) }
    }

    function showHelp(forgotPin) {
        Ui.openDialog("InfoDialog", forgotPin
            ? { title: "Reset your PIN", text: "Ask your manager to reset your PIN in the manager dashboard, then refresh the staff list." }
            : { title: "Join the staff list", text: "Ask a manager to add you to this branch in the manager dashboard, then refresh the staff list." })
    }

    Pane {
        id: card
        anchors.fill: parent
        anchors.margins: page.width >= 720 ? 32 : 12
        padding: 0
        readonly property bool stacked: width < 880 * page.textScale
        readonly property real innerMargin: width >= 1100 ? 36 : 20
        width: Math.min(1360, parent.width)
        background: Rectangle { radius: Theme.radiusXl; color: Theme.surface; border.color: Theme.border }

        GridLayout {
            anchors.fill: parent
            columns: card.stacked ? 1 : 2
            columnSpacing: 0
            rowSpacing: 0

            // ---- staff panel ----
            ColumnLayout {
                id: staffPanel
                Layout.fillWidth: true
                Layout.fillHeight: !card.stacked
                // Side by side the staff panel takes 6 parts of the width and the PIN panel 5.
                Layout.preferredWidth: card.stacked ? card.width : card.width * 6 / 11 - 2 * card.innerMargin
                Layout.margins: card.innerMargin
                spacing: 14

                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        objectName: "shopLine"
                        text: Helpers.upper(ctl.shopLine)
                        color: Theme.textSecondary
                        font.pixelSize: Theme.fontSmall
                        font.letterSpacing: 1
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                    }
                    Label { text: ctl.clockText; color: Theme.textSecondary; font.pixelSize: Theme.fontSmall }
                }
                RowLayout {
                    Layout.fillWidth: true
                    TitleText { text: "Who\u2019s billing?"; size: Theme.fontDisplay; Layout.fillWidth: true }
                    ToolButton {
                        objectName: "refreshStaff"
                        text: ctl.refreshing ? "" : "\u27F3"
                        font.pixelSize: Theme.fontTitleLarge
                        implicitWidth: Theme.touchTarget
                        implicitHeight: Theme.touchTarget
                        enabled: !Session.loginInProgress && !ctl.loading && !ctl.refreshing
                        ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs; ToolTip.visible: hovered
                        ToolTip.text: "Refresh staff"
                        Accessible.name: "Refresh staff"
                        onClicked: ctl.loadUsers(true)
                        BusyIndicator { anchors.centerIn: parent; width: 20; height: 20; running: ctl.refreshing; visible: running }
                    }
                }
                MessageBox {
                    visible: ctl.staffMessage !== "" && ctl.staffCount > 0
                    message: ctl.staffMessage
                    Layout.fillWidth: true
                }

                // Body: spinner, empty state or the grid.
                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: !card.stacked
                    Layout.preferredHeight: card.stacked ? bodyContent.implicitHeight : -1
                    implicitHeight: bodyContent.implicitHeight
                    Item {
                        id: bodyContent
                        anchors.fill: parent
                        implicitHeight: ctl.loading ? 120 : (ctl.staffCount === 0 ? empty.implicitHeight : grid.implicitHeight)
                        BusyIndicator {
                            anchors.centerIn: parent
                            running: ctl.loading
                            visible: ctl.loading
                            Accessible.name: "Loading staff"
                        }
                        ColumnLayout {
                            id: empty
                            objectName: "staffEmptyState"
                            visible: !ctl.loading && ctl.staffCount === 0
                            anchors.centerIn: parent
                            width: Math.min(parent.width, 420)
                            spacing: 10
                            Label { text: "\u2205"; font.pixelSize: Theme.fontGlyph; color: Theme.textSecondary; Layout.alignment: Qt.AlignHCenter }
                            TitleText {
                                objectName: "emptyTitle"
                                text: ctl.staffMessage === "" ? "No staff listed yet" : "Unable to load staff"
                                size: Theme.fontTitle
                                horizontalAlignment: Text.AlignHCenter
                                Layout.fillWidth: true
                            }
                            AppText {
                                objectName: "emptyText"
                                text: ctl.staffMessage === "" ? "Ask a manager to add staff, then refresh this list." : ctl.staffMessage
                                color: Theme.textSecondary
                                horizontalAlignment: Text.AlignHCenter
                                Layout.fillWidth: true
                            }
                            GlossyButton {
                                label: "Refresh staff"
                                iconText: "\u27F3"
                                variant: "outline"
                                backgroundColor: Theme.surface
                                foregroundColor: Theme.brand
                                nominalHeight: Theme.touchTarget
                                Layout.alignment: Qt.AlignHCenter
                                onTriggered: ctl.loadUsers(true)
                            }
                        }
                        Flickable {
                            anchors.fill: parent
                            visible: !ctl.loading && ctl.staffCount > 0
                            contentHeight: grid.implicitHeight
                            clip: true
                            interactive: !card.stacked
                            boundsBehavior: Flickable.StopAtBounds
                            GridLayout {
                                id: grid
                                objectName: "staffGrid"
                                width: parent.width
                                columns: Helpers.staffGridColumns(width, page.textScale)
                                columnSpacing: Theme.spacingLg
                                rowSpacing: Theme.spacingLg
                                Repeater {
                                    model: ctl.staff
                                    delegate: AbstractButton {
                                        id: staffCard
                                        required property var modelData
                                        readonly property bool selected: ctl.selectedId === modelData.id
                                        objectName: "login-staff-" + modelData.id
                                        Layout.fillWidth: true
                                        Layout.preferredWidth: 1
                                        Layout.fillHeight: true
                                        // Room inside the tile, so the selection border never runs through the text.
                                        padding: 14
                                        implicitHeight: cardContent.implicitHeight + topPadding + bottomPadding
                                        enabled: !Session.loginInProgress
                                        focusPolicy: Qt.StrongFocus
                                        checkable: false
                                        Accessible.role: Accessible.Button
                                        Accessible.name: modelData.name
                                        Accessible.checked: selected
                                        onClicked: ctl.selectUser(modelData.id)
                                        Keys.onReturnPressed: ctl.selectUser(modelData.id)
                                        background: Rectangle {
                                            radius: Theme.radiusCard
                                            color: staffCard.selected ? Theme.brandTint : Theme.surface
                                            border.width: staffCard.selected ? 2 : (staffCard.visualFocus ? 2 : 1)
                                            border.color: staffCard.selected || staffCard.visualFocus ? Theme.brand : Theme.border
                                        }
                                        contentItem: ColumnLayout {
                                            id: cardContent
                                            spacing: Theme.spacingSm
                                            RowLayout {
                                                StaffAvatar { initials: staffCard.modelData.initials; avatarRadius: 22 }
                                                Item { Layout.fillWidth: true }
                                                Label { visible: staffCard.selected; text: "\u2714"; color: Theme.brand; font.pixelSize: Theme.fontTitle }
                                            }
                                            Label {
                                                text: staffCard.modelData.name
                                                font.bold: true
                                                font.pixelSize: Theme.fontSubtitle
                                                // Three lines: a long family name breaks at its hyphen and shows whole.
                                                maximumLineCount: 3
                                                wrapMode: Text.Wrap
                                                elide: Text.ElideRight
                                                Layout.fillWidth: true
                                                ToolTip.text: staffCard.modelData.name
                                                ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs; ToolTip.visible: staffCard.hovered && truncated
                                            }
                                            Label { text: staffCard.modelData.roleLabel; color: Theme.textSecondary; font.pixelSize: Theme.fontLabel }
                                        }
                                    }
                                }
                                Repeater {
                                    // Empty cells fill the last row.
                                    model: ctl.staffCount % grid.columns === 0 ? 0 : grid.columns - ctl.staffCount % grid.columns
                                    delegate: Item { Layout.fillWidth: true; Layout.preferredWidth: 1 }
                                }
                            }
                        }
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    Label { text: "Not listed?"; color: Theme.textSecondary }
                    Button {
                        text: "Ask a manager to add you"
                        flat: true
                        Layout.preferredHeight: Theme.touchTarget
                        onClicked: page.showHelp(false)
                    }
                }
            }

            // ---- PIN panel ----
            Rectangle {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: card.stacked ? card.width : card.width * 5 / 11
                Layout.preferredHeight: card.stacked ? pinColumn.implicitHeight + 2 * card.innerMargin : -1
                color: Theme.surfaceTinted
                radius: Theme.radiusXl
                Flickable {
                    anchors.fill: parent
                    contentHeight: pinColumn.implicitHeight + 2 * card.innerMargin
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    ColumnLayout {
                        id: pinColumn
                        readonly property bool dense: !card.stacked && card.height < 780
                        x: (parent.width - width) / 2
                        y: card.innerMargin
                        width: Math.min(360, parent.width - 2 * card.innerMargin)
                        spacing: dense ? 10 : 14

                        StaffAvatar {
                            Layout.alignment: Qt.AlignHCenter
                            avatarRadius: pinColumn.dense ? 28 : 36
                            initials: ctl.selected ? ctl.selected.initials : "?"
                        }
                        TitleText {
                            objectName: "pinTitle"
                            text: ctl.selected ? ctl.selected.name : "Choose a staff member"
                            horizontalAlignment: Text.AlignHCenter
                            Layout.fillWidth: true
                        }
                        AppText {
                            text: ctl.selected ? "Enter your PIN" : "Select your name to sign in."
                            color: Theme.textSecondary
                            horizontalAlignment: Text.AlignHCenter
                            Layout.fillWidth: true
                        }
                        AppTextField {
                            id: pinField
                            objectName: "login-pin"
                            Layout.fillWidth: true
                            enabled: ctl.active
                            text: ctl.pin
                            onTextEdited: ctl.pin = text
                            echoMode: TextInput.Password
                            passwordCharacter: "\u25CF"
                            placeholderText: "\u25CB \u25CB \u25CB \u25CB"
                            horizontalAlignment: TextInput.AlignHCenter
                            font.pixelSize: Theme.fontHeadlineLarge
                            font.letterSpacing: 8
                            maximumLength: 6
                            inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText | Qt.ImhSensitiveData
                            validator: RegularExpressionValidator { regularExpression: /\d{0,6}/ }
                            Accessible.name: ctl.selected ? "PIN for " + ctl.selected.name : "Staff PIN"
                            Keys.onReturnPressed: ctl.submit()
                            Keys.onEnterPressed: ctl.submit()
                        }
                        GridLayout {
                            objectName: "pinKeypad"
                            columns: 3
                            rowSpacing: Theme.spacingSm
                            columnSpacing: Theme.spacingSm
                            Layout.fillWidth: true
                            Repeater {
                                model: ["1", "2", "3", "4", "5", "6", "7", "8", "9", "clear", "0", "backspace"]
                                delegate: Button {
                                    objectName: "pinKey-" + modelData
                                    Layout.fillWidth: true
                                    Layout.preferredHeight: pinColumn.dense ? Theme.touchTarget : 58
                                    // Material insets a button's face by 6 px top and bottom: a key is its whole height.
                                    topInset: 0
                                    bottomInset: 0
                                    focusPolicy: Qt.NoFocus
                                    enabled: ctl.active
                                    text: modelData === "clear" ? "Clear" : modelData === "backspace" ? "\u232B" : modelData
                                    font.pixelSize: modelData === "clear" ? 15 : 22
                                    Accessible.name: modelData === "backspace" ? "Delete last digit" : text
                                    onClicked: ctl.keypadPress(modelData)
                                }
                            }
                        }
                        SubmitButton {
                            objectName: "signInButton"
                            Layout.fillWidth: true
                            fullWidth: true
                            label: Session.loginInProgress ? "Signing in\u2026" : "Sign in"
                            trailingIconText: Session.loginInProgress ? "" : "\u2192"
                            enabled: ctl.active
                            onTriggered: ctl.submit()
                            BusyIndicator {
                                anchors.verticalCenter: parent.verticalCenter
                                anchors.right: parent.right
                                anchors.rightMargin: Theme.spacingLg
                                width: 20; height: 20
                                running: Session.loginInProgress
                                visible: running
                            }
                        }
                        // Above the messages, so a message that appears never moves it.
                        Button {
                            objectName: "forgotPin"
                            text: "Forgot PIN?"
                            flat: true
                            enabled: !Session.loginInProgress
                            Layout.alignment: Qt.AlignHCenter
                            Layout.preferredHeight: Theme.touchTarget
                            onClicked: page.showHelp(true)
                        }
                        MessageBox {
                            objectName: "pinMessage"
                            visible: ctl.pinMessage !== ""
                            message: ctl.pinMessage
                            Layout.fillWidth: true
                        }
                        AppText {
                            visible: Session.sessionExpired
                            text: "Your session expired. Sign in again to continue."
                            color: Theme.textSecondary
                            horizontalAlignment: Text.AlignHCenter
                            Layout.fillWidth: true
                        }
                    }
                }
            }
        }
    }
}
