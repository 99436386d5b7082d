import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// A row's price. On a single-price product a tap opens a field: Enter or
// leaving the field saves a changed amount, Escape leaves it unchanged; a
// refused price keeps the field open with the typed text.
Item {
    id: cell
    property var controller: null
    property var row: null
    property bool editing: false
    property bool saving: false
    readonly property bool editable: row && row.priceEditable
    objectName: "priceCell-" + (row ? row.name : "")

    function start() {
        field.text = cell.row.priceEditText
        cell.editing = true
        field.selectAll()
        Qt.callLater(() => field.forceActiveFocus())
    }
    function cancel() { cell.editing = false }
    function commit() {
        if (cell.saving || !cell.editing) return
        const text = field.text.trim()
        if (text === "" || cell.controller.priceUnchanged(text, cell.row.price)) { cancel(); return }
        cell.saving = true
        cell.controller.savePrice(cell.row.id, text)
    }
    Connections {
        target: cell.controller
        function onPriceSaved(id, ok) {
            if (!cell.row || id !== cell.row.id || !cell.saving) return
            cell.saving = false
            if (ok) cell.editing = false
            else field.forceActiveFocus()
        }
    }

    AbstractButton {
        id: shown
        objectName: "priceShown-" + (cell.row ? cell.row.name : "")
        anchors.fill: parent
        visible: !cell.editing
        enabled: cell.editable
        hoverEnabled: true
        ToolTip.visible: cell.editable && hovered
        ToolTip.delay: 400
        ToolTip.text: "Click to change price"
        onClicked: cell.start()
        background: Rectangle {
            radius: 8
            color: cell.editable && shown.hovered ? Theme.surface : "transparent"
            border.color: cell.editable && shown.hovered ? Theme.border : "transparent"
            Behavior on color { ColorAnimation { duration: 120 } }
        }
        contentItem: RowLayout {
            spacing: 4
            Item { Layout.fillWidth: true }
            Label { visible: cell.row && cell.row.fromPrice; text: "from"; font.pixelSize: Theme.fontCaption; color: Theme.textMuted }
            CurrencyText { objectName: "priceText-" + (cell.row ? cell.row.name : ""); amount: cell.row ? cell.row.price : 0; fontWeight: Font.Bold; size: Theme.fontBody }
            Label { visible: cell.editable; text: "\u270E"; color: shown.hovered ? Theme.textPrimary : Theme.textMuted; font.pixelSize: Theme.fontCaption }
        }
    }
    AppTextField {
        id: field
        objectName: "priceField-" + (cell.row ? cell.row.name : "")
        visible: cell.editing
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 124
        height: 40
        implicitHeight: 40
        horizontalAlignment: Text.AlignRight
        font.weight: Font.Bold
        enabled: !cell.saving
        inputMethodHints: Qt.ImhFormattedNumbersOnly
        validator: RegularExpressionValidator { regularExpression: /^\d*\.?\d{0,2}$/ }
        onAccepted: cell.commit()
        Keys.onEscapePressed: (event) => { cell.cancel(); event.accepted = true }
        onActiveFocusChanged: if (!activeFocus && cell.editing) cell.commit()
        BusyIndicator { running: cell.saving; visible: running; width: 20; height: 20; anchors.left: parent.left; anchors.leftMargin: 6; anchors.verticalCenter: parent.verticalCenter }
    }
}
