import QtQuick
import Ravelto.Core

// A large primary button with an icon.
GlossyButton {
    variant: "primary"
    backgroundColor: Theme.brand
    foregroundColor: Theme.onBrand
    nominalHeight: 64
    contentPadding: 20
    radius: 9
}
