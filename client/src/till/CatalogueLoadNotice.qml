import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// "Couldn't load products" with Retry (a load past the caches), shown by the
// layouts in place of an empty menu when the catalogue could not be loaded.
Rectangle {
    id: notice
    objectName: "catalogueLoadNotice"
    property string message: ""
    signal retry()
    visible: message !== ""
    implicitHeight: visible ? 52 : 0
    radius: Theme.radiusControl
    color: Theme.errorFill
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: Theme.spacingXs
        AppText {
            text: notice.message
            color: Theme.errorText
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        Button {
            focusPolicy: Qt.NoFocus
            objectName: "catalogueRetry"
            text: "Retry"
            flat: true
            implicitHeight: Theme.touchTarget
            implicitWidth: Math.max(72, implicitContentWidth + 24)
            onClicked: notice.retry()
        }
    }
}
