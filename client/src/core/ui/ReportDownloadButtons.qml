import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// One download button per export format (PDF, Excel). One export runs at a
// time; while it runs (or while `busy` is set by the owner) no other starts.
// With an extra button and 520 px or more the three share one row; otherwise
// the downloads pair up from 360 px (else one per line) and the extra button
// takes a line of its own.
Item {
    id: root
    objectName: "reportDownloadButtons"
    property var report
    property bool busy: false
    property Component extraButton: null
    // Tells the owner when an export starts and ends.
    signal exportBusy(bool busy)

    readonly property int gap: 12
    readonly property bool oneRow: extraButton !== null && width >= 520
    readonly property real downloadWidth: oneRow ? (width - 2 * gap) / 3
                                                 : (width >= 360 ? (width - gap) / 2 : width)
    implicitWidth: 520
    implicitHeight: flow.implicitHeight

    ReportDownloadController {
        id: ctl
        services: Services
        report: root.report
        busy: root.busy
        onExportBusyChanged: (busy) => root.exportBusy(busy)
    }

    Flow {
        id: flow
        width: root.width
        spacing: root.gap
        Repeater {
            model: ctl.formats
            delegate: GlossyButton {
                required property var modelData
                objectName: "download-" + modelData.label
                width: root.downloadWidth
                nominalHeight: Theme.touchTarget + 2
                variant: "secondary"
                backgroundColor: Theme.surface
                foregroundColor: Theme.brand
                label: "Download " + modelData.label
                iconText: modelData.format === 0 ? "\u25A4" : "\u25A6"
                loading: ctl.exportingFormat === modelData.format
                enabled: !root.busy && ctl.exportingFormat === -1
                onTriggered: ctl.download(modelData.format)
            }
        }
        Loader {
            active: root.extraButton !== null
            width: root.oneRow ? root.downloadWidth : root.width
            height: item ? item.implicitHeight : 0
            sourceComponent: root.extraButton
        }
    }
}
