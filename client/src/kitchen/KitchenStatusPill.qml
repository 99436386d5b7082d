import QtQuick
import QtQuick.Controls
import Ravelto.Core

// A label with a coloured dot: good (green), warning (amber) or neutral (grey).
Row {
    id: pill
    property string label: ""
    property string tone: "neutral"
    spacing: 6
    Rectangle {
        width: 10; height: 10; radius: 5
        anchors.verticalCenter: parent.verticalCenter
        color: pill.tone === "good" ? Theme.success : pill.tone === "warning" ? Theme.warning : Theme.neutral
    }
    AppText { text: pill.label; size: Theme.fontSmall; color: Theme.textSecondary; anchors.verticalCenter: parent.verticalCenter }
}
