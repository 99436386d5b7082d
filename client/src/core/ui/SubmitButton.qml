import QtQuick
import Ravelto.Core

// The button that submits a form.
GlossyButton {
    property bool fullWidth: false
    property bool disabled: false
    enabled: !disabled
    variant: "primary"
    backgroundColor: Theme.brand
    foregroundColor: Theme.onBrand
    expand: fullWidth
    nominalHeight: 50
    contentPadding: fullWidth ? 16 : 48
    radius: Theme.radiusControl
}
