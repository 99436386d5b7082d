import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// A spinner above a sentence while a long action runs; it cannot be dismissed
// by the person: the action closes it when it ends.
DialogFrame {
    id: dialog
    objectName: "progressDialog"
    property string text: ""
    closePolicy: Popup.NoAutoClose
    width: Math.min(360, parent ? parent.width - 32 : 360)
    contentItem: ColumnLayout {
        spacing: Theme.spacingLg
        BusyIndicator { running: true; Layout.alignment: Qt.AlignHCenter }
        AppText { objectName: "progressText"; text: dialog.text; wrapMode: Text.Wrap; horizontalAlignment: Text.AlignHCenter; Layout.fillWidth: true }
    }
}
