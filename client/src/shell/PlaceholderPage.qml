import QtQuick
import Ravelto
import Ravelto.Core

// A registered page whose screen comes in a later version: its title and a
// line saying so.
Item {
    id: page
    objectName: "pagePlaceholder-" + pageId
    property var mainWindow: null
    // The page this placeholder stands for, as the navigator opened it.
    readonly property string pageId: pageInfo.id
    readonly property string title: pageInfo.title
    QtObject {
        id: pageInfo
        property string id
        property string title
        Component.onCompleted: {
            id = Services.navigator.currentPageId
            title = Services.navigator.currentTitle
        }
    }
    Column {
        anchors.centerIn: parent
        spacing: Theme.spacingSm
        TitleText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.title
        }
        AppText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "This page is not available in this version yet."
            color: Theme.textSecondary
        }
    }
}
