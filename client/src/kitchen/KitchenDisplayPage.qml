import QtQuick
import Ravelto

// The More page's "Kitchen Display" module.
KitchenSettings { section: "kds" }
