import QtQuick
import QtQuick.Controls
import Ravelto.Core

// A box for a note of a few lines of plain text. Tab and Shift+Tab move on to
// the next or previous control, as in every other field, instead of typing a
// tab character into the note (a person tabbing through a form got stuck in
// it); the box is filled and outlined as the app's text fields are.
TextArea {
    id: area
    wrapMode: TextEdit.Wrap
    textFormat: TextEdit.PlainText
    leftPadding: 14
    rightPadding: 14
    topPadding: Theme.spacingMd
    bottomPadding: Theme.spacingMd
    Keys.onTabPressed: (event) => { area.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason); event.accepted = true }
    Keys.onBacktabPressed: (event) => { area.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason); event.accepted = true }
    background: Rectangle { radius: Theme.radius; color: Theme.inputFill; border.color: area.activeFocus ? Theme.brand : Theme.border }
}
