import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The state of a report's load: a spinner while nothing has been shown yet,
// or the failure with Retry. A ready report shows the tab's own content.
ColumnLayout {
    id: root
    property string loadState: "loading"   // loading, error, ready
    property string errorText: ""
    signal retry()
    visible: loadState === "loading" || loadState === "error"
    spacing: Theme.spacingSm
    BusyIndicator {
        objectName: root.objectName + "Spinner"
        visible: root.loadState === "loading"
        running: visible
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 48
        Layout.bottomMargin: 48
    }
    Label {
        objectName: root.objectName + "Error"
        visible: root.loadState === "error"
        text: root.errorText
        color: Theme.textPrimary
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        Layout.fillWidth: true
        Layout.topMargin: 32
    }
    Button {
        objectName: root.objectName + "Retry"
        visible: root.loadState === "error"
        flat: true
        text: "Retry"
        implicitHeight: 44
        implicitWidth: 120
        Layout.alignment: Qt.AlignHCenter
        onClicked: root.retry()
    }
}
