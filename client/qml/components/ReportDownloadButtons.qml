import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// "Download PDF" and "Download Excel" for a report, with an optional extra
// button (Print) after them. One export at a time; the controller reports the
// saved file or the failure.
Item {
    id: root
    property var controller
    property Component extraButton: null
    implicitHeight: flow.implicitHeight
    readonly property bool threeInRow: extraButton !== null && width >= 520
    readonly property real downloadWidth: threeInRow ? (width - 24) / 3 : (width >= 360 ? (width - 12) / 2 : width)

    component DownloadButton: GlossyButton {
        property string format
        objectName: "download-" + format
        variant: "secondary"
        label: "Download " + (format === "pdf" ? "PDF" : "Excel")
        iconText: format === "pdf" ? "\u2B73" : "\u25A6"
        expand: true
        nominalHeight: 44
        loading: root.controller.exporting === format
        enabled: !root.controller.busy && root.controller.exporting === ""
        onTriggered: root.controller.download(format)
    }

    Flow {
        id: flow
        width: root.width
        spacing: 12
        DownloadButton { format: "pdf"; width: root.downloadWidth }
        DownloadButton { format: "excel"; width: root.downloadWidth }
        Loader {
            active: root.extraButton !== null
            sourceComponent: root.extraButton
            width: root.threeInRow ? root.downloadWidth : root.width
        }
    }
}
