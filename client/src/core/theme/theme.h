#pragma once
// The one theme of the client: every colour, size and font the views and the
// C++ that colours them use. QML reads it as the singleton `Theme`
// (`Theme.brand`, `Theme.fontBody`, `Theme.touchTarget`); C++ calls the same
// names as static functions (`Theme::danger()`). No other file of the client
// writes a colour: the `ThemeColours` test fails on a colour literal outside
// this file, so one change here recolours the product. The Material style's
// primary and accent colours are `brand` (Main.qml).
//
// Status colours come in families the screens share: orders (their state on
// the order screens), tables (the table picker and floor plan) and kitchen
// tickets (new, preparing, ready, served, cancelled).
#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QString>

// One theme value: a QML property and a static function of the same name.
#define RV_THEME_COLOUR(name, value)                                          \
  Q_PROPERTY(QColor name READ name CONSTANT)                                  \
 public:                                                                      \
  static QColor name() {                                                      \
    static const QColor colour(QStringLiteral(value));                        \
    return colour;                                                            \
  }
#define RV_THEME_SIZE(name, value)         \
  Q_PROPERTY(int name READ name CONSTANT)  \
 public:                                   \
  static constexpr int name() { return value; }

namespace rv {

class Theme : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

  // ---- brand and surfaces ----
  RV_THEME_COLOUR(brand, "#0D6646")            // primary actions, selection, the Material primary and accent
  RV_THEME_COLOUR(brandTint, "#E3EFEA")        // selected or set fills beside the brand colour
  RV_THEME_COLOUR(brandTintStrong, "#CFE3DA")  // a stronger selected fill
  RV_THEME_COLOUR(brandWash, "#140D6646")      // a faint brand wash behind icons and badges
  RV_THEME_COLOUR(brandHalf, "#730D6646")      // the current step of a progress line
  RV_THEME_COLOUR(onBrand, "#FFFFFF")          // text and glyphs on brand, danger and status fills
  RV_THEME_COLOUR(onBrandMuted, "#D8EBE3")     // secondary text on a brand fill
  RV_THEME_COLOUR(background, "#F5F6F4")       // the window behind cards
  RV_THEME_COLOUR(surface, "#FFFFFF")          // cards, dialogs, inputs
  RV_THEME_COLOUR(surfaceTinted, "#F1F6F3")    // hovered rows and entries
  RV_THEME_COLOUR(surfaceMuted, "#F5F5F5")     // neutral buttons, pills and empty states
  RV_THEME_COLOUR(surfaceSunken, "#EEF1EE")    // panels and chips set into a surface
  RV_THEME_COLOUR(sheetBackground, "#F3F1EE")  // the pickup and delivery sheets
  RV_THEME_COLOUR(rowStripe, "#F4F5F4")        // every other row of a table, table headers
  RV_THEME_COLOUR(inputFill, "#FAFAFA")        // input fields, quiet panels, hovered outlines
  RV_THEME_COLOUR(border, "#E1E4E0")           // card and control outlines
  RV_THEME_COLOUR(divider, "#EEEEEE")          // lines between rows and sections
  RV_THEME_COLOUR(borderStrong, "#BDBDBD")     // dashed lines, outlines that must show
  RV_THEME_COLOUR(chipSelected, "#263238")     // a selected filter chip
  RV_THEME_COLOUR(scrim, "#8A000000")          // behind a modal dialog
  RV_THEME_COLOUR(shadow, "#14000000")         // soft shadows
  RV_THEME_COLOUR(outline, "#1F000000")        // hairline outlines drawn by hand

  // ---- text ----
  RV_THEME_COLOUR(textPrimary, "#1C1C1E")
  RV_THEME_COLOUR(textSecondary, "#62666D")
  RV_THEME_COLOUR(textMuted, "#757575")      // hints, captions, labels of figures
  RV_THEME_COLOUR(textDisabled, "#9E9E9E")   // disabled text, empty-state glyphs
  RV_THEME_COLOUR(toastDark, "#1C1C1E")      // the toast's normal card
  RV_THEME_COLOUR(onDarkHover, "#2EFFFFFF")  // a hovered control on a dark card: white text stays readable

  // ---- meaning ----
  RV_THEME_COLOUR(success, "#388E3C")
  RV_THEME_COLOUR(successStrong, "#2E7D32")  // filled save buttons
  RV_THEME_COLOUR(successBright, "#4CAF50")  // status dots
  RV_THEME_COLOUR(successFill, "#E8F5E9")
  RV_THEME_COLOUR(successBorder, "#C8E6C9")
  RV_THEME_COLOUR(warning, "#EF6C00")
  RV_THEME_COLOUR(warningStrong, "#E65100")  // warning glyphs and figures on a warning fill
  RV_THEME_COLOUR(warningBright, "#FB8C00")  // outlines of warning badges
  RV_THEME_COLOUR(attention, "#FFA000")      // a status that needs a look soon (amber)
  RV_THEME_COLOUR(warningFill, "#FFF3E0")
  RV_THEME_COLOUR(warningBorder, "#FFCA28")
  RV_THEME_COLOUR(warningText, "#7A5600")    // text on a warning fill
  RV_THEME_COLOUR(danger, "#D32F2F")         // destructive actions, refusals, amounts taken off
  RV_THEME_COLOUR(dangerStrong, "#C62828")   // discounts and error text on white
  RV_THEME_COLOUR(dangerBright, "#EF5350")   // status dots, outlines of danger buttons
  RV_THEME_COLOUR(dangerFill, "#FDECEA")
  RV_THEME_COLOUR(dangerBorder, "#FFCDD2")
  RV_THEME_COLOUR(dangerWash, "#14D32F2F")   // a faint danger wash behind notices and glyphs
  RV_THEME_COLOUR(dangerWashBorder, "#33D32F2F")
  RV_THEME_COLOUR(error, "#D93025")          // the toast's error card and error glyphs
  RV_THEME_COLOUR(errorText, "#8C1D18")
  RV_THEME_COLOUR(errorFill, "#FCE8E6")
  RV_THEME_COLOUR(info, "#1976D2")
  RV_THEME_COLOUR(infoStrong, "#1565C0")
  RV_THEME_COLOUR(infoFill, "#E3F2FD")
  RV_THEME_COLOUR(neutral, "#455A64")        // a state that is neither good nor bad
  RV_THEME_COLOUR(neutralFill, "#ECEFF1")

  // ---- orders ----
  RV_THEME_COLOUR(orderOpen, "#455A64")
  RV_THEME_COLOUR(orderPaid, "#0D6646")
  RV_THEME_COLOUR(orderPartlyPaid, "#EF6C00")
  RV_THEME_COLOUR(orderCompleted, "#388E3C")
  RV_THEME_COLOUR(orderCancelled, "#D32F2F")
  RV_THEME_COLOUR(orderTypeInShop, "#1976D2")
  RV_THEME_COLOUR(orderTypePickup, "#F57C00")
  RV_THEME_COLOUR(orderTypeDelivery, "#D32F2F")
  RV_THEME_COLOUR(fulfillmentPickup, "#4527A0")   // the pickup badge of the fulfilment sheet
  RV_THEME_COLOUR(fulfillmentDelivery, "#1565C0")  // its delivery badge

  // ---- tables ----
  RV_THEME_COLOUR(tableAvailable, "#3E9B63")
  RV_THEME_COLOUR(tableOccupied, "#D0453B")
  RV_THEME_COLOUR(tableReserved, "#D29A2E")
  RV_THEME_COLOUR(tableCleaning, "#5B8FD0")
  RV_THEME_COLOUR(tableAll, "#9E9E9E")            // the picker's "All" filter
  RV_THEME_COLOUR(sectionDefault, "#FFFFFF")      // a floor section that was given no colour
  RV_THEME_COLOUR(sectionNew, "#2196F3")          // the colour the tables page gives a new section
  // The floor plan's nodes by shown state: body, outline, number, text, chairs, badge, badge text.
  RV_THEME_COLOUR(floorFreeFill, "#FFFFFF")
  RV_THEME_COLOUR(floorFreeBorder, "#A9B9B2")
  RV_THEME_COLOUR(floorFreeNumber, "#16201C")
  RV_THEME_COLOUR(floorFreeText, "#2E3833")
  RV_THEME_COLOUR(floorFreeChair, "#BFCAC5")
  RV_THEME_COLOUR(floorFreeBadge, "#EFF2F0")
  RV_THEME_COLOUR(floorFreeBadgeText, "#16201C")
  RV_THEME_COLOUR(floorOccupiedFill, "#116B4E")
  RV_THEME_COLOUR(floorOccupiedBorder, "#116B4E")
  RV_THEME_COLOUR(floorOccupiedNumber, "#FFFFFF")
  RV_THEME_COLOUR(floorOccupiedText, "#E3F2EA")
  RV_THEME_COLOUR(floorOccupiedChair, "#116B4E")
  RV_THEME_COLOUR(floorOccupiedBadge, "#D9F0E4")
  RV_THEME_COLOUR(floorOccupiedBadgeText, "#0B4A35")
  RV_THEME_COLOUR(floorReservedFill, "#FFE8BC")
  RV_THEME_COLOUR(floorReservedBorder, "#E6A532")
  RV_THEME_COLOUR(floorReservedNumber, "#2B1D05")
  RV_THEME_COLOUR(floorReservedText, "#4A3510")
  RV_THEME_COLOUR(floorReservedChair, "#E0A030")
  RV_THEME_COLOUR(floorReservedBadge, "#FFFFFF")
  RV_THEME_COLOUR(floorReservedBadgeText, "#6B4300")
  RV_THEME_COLOUR(floorCleaningFill, "#E3EEFB")
  RV_THEME_COLOUR(floorCleaningBorder, "#7FA8DC")
  RV_THEME_COLOUR(floorCleaningNumber, "#132E52")
  RV_THEME_COLOUR(floorCleaningText, "#2D4F7A")
  RV_THEME_COLOUR(floorCleaningChair, "#7FA8DC")
  RV_THEME_COLOUR(floorCleaningBadge, "#FFFFFF")
  RV_THEME_COLOUR(floorCleaningBadgeText, "#1F4778")
  RV_THEME_COLOUR(floorBackground, "#F7F8F6")   // behind the plan's canvas
  RV_THEME_COLOUR(floorDot, "#D5DAD7")          // the plan's grid dots
  RV_THEME_COLOUR(floorPanel, "#F2FFFFFF")      // the plan's summary panel, 95 % white

  // ---- kitchen tickets ----
  RV_THEME_COLOUR(ticketNew, "#1976D2")
  RV_THEME_COLOUR(ticketPreparing, "#EF6C00")
  RV_THEME_COLOUR(ticketReady, "#388E3C")
  RV_THEME_COLOUR(ticketServed, "#455A64")
  RV_THEME_COLOUR(ticketCancelled, "#D32F2F")

  // ---- charts: the series colours, in order ----
  RV_THEME_COLOUR(chart1, "#0D6646")
  RV_THEME_COLOUR(chart2, "#1976D2")
  RV_THEME_COLOUR(chart3, "#EF6C00")
  RV_THEME_COLOUR(chart4, "#7B1FA2")
  RV_THEME_COLOUR(chart5, "#C62828")
  RV_THEME_COLOUR(chartGrid, "#EEEEEE")
  RV_THEME_COLOUR(chartAxis, "#757575")

  // ---- printed and exported documents ----
  RV_THEME_COLOUR(paper, "#FFFFFF")
  RV_THEME_COLOUR(ink, "#000000")
  RV_THEME_COLOUR(documentMuted, "#757575")     // page headers
  RV_THEME_COLOUR(documentNote, "#616161")      // notes under a section
  RV_THEME_COLOUR(documentRule, "#EEEEEE")      // lines between rows
  RV_THEME_COLOUR(documentLowStock, "#FFF3E0")  // a row whose stock is low
  RV_THEME_COLOUR(documentEmphasis, "#E8F5E9")  // a row that sums others

  // ---- type: the font and its scale (pixels) ----
  Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
 public:
  static QString fontFamily() { return QStringLiteral("Manrope"); }
  RV_THEME_SIZE(fontMicro, 10)
  RV_THEME_SIZE(fontCaption, 11)
  RV_THEME_SIZE(fontSmall, 12)
  RV_THEME_SIZE(fontLabel, 13)
  RV_THEME_SIZE(fontBody, 14)
  RV_THEME_SIZE(fontLead, 15)  // button labels, tile and card titles
  RV_THEME_SIZE(fontSubtitle, 16)
  RV_THEME_SIZE(fontTitle, 18)
  RV_THEME_SIZE(fontTitleLarge, 20)
  RV_THEME_SIZE(fontHeadline, 22)
  RV_THEME_SIZE(fontHeadlineLarge, 24)
  RV_THEME_SIZE(fontDisplay, 28)
  RV_THEME_SIZE(fontDisplayLarge, 32)
  RV_THEME_SIZE(fontLogo, 34)   // the product's name in the logo
  RV_THEME_SIZE(fontGlyph, 44)  // large glyphs of empty and failure states

  // ---- spacing steps (pixels) ----
  RV_THEME_SIZE(spacingXxs, 2)
  RV_THEME_SIZE(spacingXs, 4)
  RV_THEME_SIZE(spacingSm, 8)
  RV_THEME_SIZE(spacingMd, 12)
  RV_THEME_SIZE(spacingLg, 16)
  RV_THEME_SIZE(spacingXl, 24)
  RV_THEME_SIZE(spacingXxl, 32)

  // ---- corner radii (pixels) ----
  RV_THEME_SIZE(radiusXs, 4)
  RV_THEME_SIZE(radiusSm, 6)
  RV_THEME_SIZE(radiusMd, 8)
  RV_THEME_SIZE(radiusControl, 10)  // buttons, tiles, small cards
  RV_THEME_SIZE(radius, 12)         // cards and fields
  RV_THEME_SIZE(radiusCard, 14)     // large product cards
  RV_THEME_SIZE(radiusLg, 16)       // page frames, panels
  RV_THEME_SIZE(radiusXl, 20)
  RV_THEME_SIZE(radiusSheet, 24)    // sheets and large dialogs

  // ---- touch ----
  RV_THEME_SIZE(touchTarget, 48)  // the least height and width of anything a finger presses
  // A tooltip shows after a short rest of the pointer and goes by itself: a
  // touch screen leaves its "pointer" where the finger was, over the content.
  RV_THEME_SIZE(toolTipDelayMs, 600)
  RV_THEME_SIZE(toolTipTimeoutMs, 3000)
  // The band at the window's foot where a notice shows (28 px below it, two lines of
  // text): a form that raises notices keeps its buttons above it, as tall as it may be.
  RV_THEME_SIZE(noticeBand, 96)

 public:
  explicit Theme(QObject* parent = nullptr) : QObject(parent) {}
};

}  // namespace rv

#undef RV_THEME_COLOUR
#undef RV_THEME_SIZE
