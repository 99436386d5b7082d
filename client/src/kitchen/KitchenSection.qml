import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto
import Ravelto.Core

// One numbered section of a kitchen card: a step mark (a check once done),
// the title, an info tip, an action at the right end, then the contents. The
// border turns amber while the section needs attention.
Rectangle {
    id: card
    property string title: ""
    property int step: 0
    property bool done: false
    property bool attention: false
    property string info: ""
    property alias action: actionHolder.data
    default property alias content: body.data
    implicitHeight: column.implicitHeight + 2 * Theme.spacingLg
    radius: Theme.radiusLg
    color: Theme.surface
    border.width: attention ? 2 : 1
    border.color: attention ? Theme.warning : Theme.border
    ColumnLayout {
        id: column
        x: Theme.spacingLg
        y: Theme.spacingLg
        width: card.width - 2 * Theme.spacingLg
        spacing: Theme.spacingMd
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spacingSm
            Rectangle {
                visible: card.step > 0
                width: 28; height: 28; radius: 14
                color: card.done ? Theme.brand : Theme.surface
                border.color: card.done ? Theme.brand : Theme.borderStrong
                AppText {
                    anchors.centerIn: parent
                    text: card.done ? "\u2713" : String(card.step)
                    color: card.done ? Theme.onBrand : Theme.textPrimary
                    font.weight: Font.Bold
                    size: Theme.fontSmall
                }
            }
            AppText { text: card.title; font.weight: Font.Bold; size: Theme.fontSubtitle }
            AppText {
                visible: card.info.length > 0
                text: "\u2139"
                color: Theme.textSecondary
                HoverHandler { id: infoHover }
                ToolTip.visible: infoHover.hovered
                ToolTip.text: card.info
                Accessible.name: card.info
            }
            Item { Layout.fillWidth: true }
            Item { id: actionHolder; implicitWidth: childrenRect.width; implicitHeight: childrenRect.height }
        }
        ColumnLayout {
            id: body
            Layout.fillWidth: true
            spacing: Theme.spacingSm
        }
    }
}
