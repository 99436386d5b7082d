import QtQuick

// A large primary button with an icon.
GlossyButton {
    variant: "primary"
    backgroundColor: Theme.brand
    foregroundColor: "white"
    nominalHeight: 64
    contentPadding: 20
    radius: 9
}
