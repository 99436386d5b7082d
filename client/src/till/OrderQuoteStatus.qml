import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The quote's status line: "Updating totals…" while a quote is awaited, the
// quote's error after a failure, with "Retry" when asking again could help
// (`canRetry`), nothing otherwise. Screen readers announce its changes.
Item {
    id: status
    objectName: "orderQuoteStatus"
    property bool isLoading: false
    property string error: ""
    property bool canRetry: true
    signal retry()
    implicitHeight: row.visible ? row.implicitHeight : 0
    implicitWidth: row.implicitWidth
    Accessible.role: Accessible.StaticText
    Accessible.name: isLoading ? "Updating totals…" : error
    RowLayout {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        visible: status.isLoading || status.error.length > 0
        spacing: Theme.spacingSm
        BusyIndicator {
            visible: status.isLoading
            running: visible
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
        }
        AppText {
            objectName: "quoteStatusText"
            text: status.isLoading ? "Updating totals…" : status.error
            color: status.isLoading ? Theme.textSecondary : Theme.error
            size: Theme.fontLabel
            Layout.fillWidth: true
        }
        Button {
            objectName: "quoteRetry"
            visible: !status.isLoading && status.canRetry
            flat: true
            text: "Retry"
            onClicked: status.retry()
        }
    }
}
