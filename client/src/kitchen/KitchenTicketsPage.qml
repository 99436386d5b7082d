import QtQuick
import Ravelto

// The More page's "Kitchen tickets (KOT)" module.
KitchenSettings { section: "kot" }
