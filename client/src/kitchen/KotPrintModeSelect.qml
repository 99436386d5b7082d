import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto
import Ravelto.Core

// When this terminal's orders send their kitchen tickets; stored on the
// terminal, redrawn whenever the stored mode changes.
RowLayout {
    id: select
    property var controller: null
    spacing: Theme.spacingMd
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        AppText { text: "Print KOT"; font.weight: Font.Bold }
        AppText { objectName: "kotPrintModeDescription"; Layout.fillWidth: true; wrapMode: Text.Wrap; text: select.controller.printModeDescription; color: Theme.textSecondary; size: Theme.fontSmall }
    }
    AppComboBox {
        objectName: "kotPrintMode"
        Layout.preferredWidth: 220
        model: select.controller.printModeLabels
        currentIndex: select.controller.printMode
        onActivated: index => select.controller.setPrintMode(index)
        delegate: ItemDelegate {
            required property int index
            required property string modelData
            objectName: "kotPrintMode-" + index
            width: ListView.view ? ListView.view.width : implicitWidth
            text: modelData
            highlighted: index === select.controller.printMode
        }
    }
}
