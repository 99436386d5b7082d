import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto
import Ravelto.Core

// The main window placeholder: names the signed-in staff member and offers sign-out.
Rectangle {
    id: page
    objectName: "indexPage"
    color: Theme.background
    Component.onCompleted: MainState.runEntryInitialization()
    Pane {
        anchors.centerIn: parent
        width: Math.min(480, parent.width - 32)
        padding: 32
        background: Rectangle { radius: 16; color: Theme.surface; border.color: Theme.border }
        ColumnLayout {
            anchors.fill: parent
            spacing: 12
            StaffAvatar {
                Layout.alignment: Qt.AlignHCenter
                avatarRadius: 36
                initials: Session.currentUser ? Session.currentUser.initials : "?"
            }
            TitleText {
                objectName: "signedInName"
                text: Session.currentUser ? Session.currentUser.name : ""
                Layout.alignment: Qt.AlignHCenter
            }
            AppText {
                text: Session.currentUser ? "Signed in as " + Session.currentUser.roleLabel : ""
                color: Theme.textSecondary
                Layout.alignment: Qt.AlignHCenter
            }
            SubmitButton {
                objectName: "signOutButton"
                label: "Sign out"
                fullWidth: true
                loading: Session.logoutInProgress
                Layout.fillWidth: true
                onTriggered: Session.signOut()
            }
        }
    }
}
