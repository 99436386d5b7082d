// Receipts, report slips and the drawer pulse as the printer receives them:
// stored expected bytes for 58 mm and 80 mm paper, the cases that change the
// layout, and outside text that must never act as a command.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonObject>

#include "configs/print_configs.h"
#include "db/main_db.h"
#include "fake_printer.h"
#include "printing/receipt_controller.h"
#include "services/report_receipt.h"
#include "services/ui_service.h"
#include "test_support.h"

namespace rv {
namespace {

using test::await;
using test::readEscPos;

// Pictures that depend only on what the section holds, so stored bytes stay
// the same on every machine whatever its fonts.
QImage stubPainter(const ReceiptSection& s) {
  const int rows = int(s.stacked.size() + s.headings.size() + s.lines.size());
  // Each row takes 24 dots and the last gives up 4, so three rows make 68. Without the max, an
  // empty section would ask for a height of -4 and get a null image. The width of 600 is more than
  // either paper holds, 384 or 576 dots.
  QImage image(600, 24 * std::max(1, rows) - 4, QImage::Format_RGB32);
  image.fill(Qt::white);
  // One black line per row, 20 dots longer each time: row 0 is 40 long at y 2, row 2 is 80 long at
  // y 50. A changed number of rows therefore changes the picture and the stored bytes. Up to 29
  // rows stay within the 600 dots.
  for (int r = 0; r < rows; ++r)
    for (int x = 0; x < 40 + 20 * r; ++x) image.setPixel(x, r * 24 + 2, qRgb(0, 0, 0));
  return image;
}

// googletest builds a new fixture object for each test, so data_ is new each time. The picture
// cache is static and outlives the object, which is why it is cleared on both sides of a test.
class ReceiptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PrintImageCache::clear();
    // With a multiplier of 100 the amounts in these tests are hundredths: 4600 prints as 46 AED.
    // The tests that need another value overwrite a single key and keep the rest.
    configure({{"branch_name", "Demo Cafe"},
               {"branch_address1", "1 Harbour Road"},
               {"branch_phone1", "+971 4 000 0000"},
               {"branch_currency", "AED"},
               {"currency_multiplier", "100"},
               {"license_id", "1001"},
               {"tax_number", "100200300400500"},
               {"show_barcode", "true"},
               {"show_pay_method", "true"}});
    DB::main().put("invoiceFooterText", "Thank you!");
  }
  void TearDown() override { PrintImageCache::clear(); }
  // The reset comes after the last write, so a value read before the change is not served again.
  // Tests call this in mid-run and expect the next receipt to show the new settings.
  static void configure(const QVariantMap& values) {
    for (auto it = values.cbegin(); it != values.cend(); ++it) DB::configs().put(it.key(), it.value());
    MainDB::resetHeldValues();
  }
  static void usePaper(const QString& size) { PrintDB::savePaperSize(size); }

  // The sample order adds up, so a changed amount needs its partners changed too: 4524 before tax,
  // plus 226 tax, less 100 discount, less 50 rounding, gives 4600. Tests take a fresh copy and
  // alter that.
  static OrderModel order() {
    OrderModel o;
    o.id = "5f0c";
    // Lower case on purpose: the barcode is expected as INV-12/3.
    o.billNo = "inv-12/3";
    o.createdAt = QDateTime(QDate(2025, 3, 5), QTime(14, 7));
    o.deliveryType = DeliveryType::inShop;
    o.paymentMethod = PaymentMethod::card;
    o.paymentStatus = "paid";
    o.paidAmount = 4600;
    OrderItemModel latte;
    latte.name = "Latte Regular";
    // Before tax: 2 x 1619 = 3238, and with 162 tax the line total is 3400.
    latte.price = 1619;
    latte.quantity = 2;
    latte.serverTaxAmount = 162;
    latte.serverTotalAmount = 3400;
    latte.lineTotal = 3400;
    // "ice" costs nothing and has no entry in kotOptionNames, next to "oat", which has both a
    // price and a name.
    latte.kotOptions = {{"oat", 190}, {"ice", 0}};
    latte.kotOptionNames = {{"oat", "Oat milk"}};
    latte.serverTaxLines = QList<OrderItemTaxLine>{{"vat", "VAT", 5, 162, 0}};
    OrderItemModel croissant;
    croissant.name = "Butter Croissant with a name too long for its column";
    croissant.price = 857;
    // A fractional quantity: 1.5 x 857 = 1285.5, rounded to 1286, and 64 tax makes 1350. With the
    // latte's 3238 this gives the subtotal of 4524.
    croissant.quantity = 1.5;
    croissant.serverTaxAmount = 64;
    croissant.serverTotalAmount = 1350;
    croissant.lineTotal = 1350;
    croissant.serverTaxLines = QList<OrderItemTaxLine>{{"vat", "VAT", 5, 64, 0}};
    o.items = {latte, croissant};
    o.serverSubtotal = 4524;
    o.hasServerSubtotal = true;
    o.taxAmount = 226;
    o.discountOverall = 100;
    o.roundingAmount = -50;
    o.serverGrandTotal = 4600;
    o.hasServerGrandTotal = true;
    o.customerName = "Sara";
    // The blanks around the name must not reach the paper; the layout test looks for "Cashier:
    // Chloe Cashier" as a whole line.
    o.openedByUser = OrderActor{"s1", " Chloe Cashier "};
    return o;
  }

  // As a member it is constructed before SetUp writes the first setting and destroyed after
  // TearDown.
  test::TempAppData data_;
};

TEST_F(ReceiptTest, ReceiptMatchesTheStoredBytesFor58And80mmPaper) {
  for (const QString paper : {QStringLiteral("58mm"), QStringLiteral("80mm")}) {
    usePaper(paper);
    // Cleared for each paper, so the second receipt cannot take over pictures made for the first.
    PrintImageCache::clear();
    const QByteArray bytes = ReceiptController(stubPainter).generateOrderReceiptBytes(std::nullopt, order());
    const QString path = QStringLiteral(RAVELTO_PRINT_EXPECTED_DIR) + "/receipt_" + paper + ".bin";
    // With this variable set to 1 the file is rewritten first, and the comparison below then
    // compares the bytes with themselves. It proves something only in a run without the variable.
    // Leaving the block closes the file, so the bytes are on disk before they are read back.
    if (qEnvironmentVariable("RAVELTO_WRITE_EXPECTED") == "1") {
      QFile out(path);
      ASSERT_TRUE(out.open(QIODevice::WriteOnly));
      out.write(bytes);
    }
    QFile expected(path);
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly)) << path.toStdString();
    // Compared as spaced hex, so that a mismatch shows readable bytes in the failure message.
    EXPECT_EQ(bytes.toHex(' '), expected.readAll().toHex(' ')) << paper.toStdString();

    const auto reading = readEscPos(bytes, paper == u"58mm" ? 384 : 576);
    EXPECT_TRUE(reading.unknownCommands.isEmpty());
    // Three pictures come from sections that are cached and the fourth is the totals; the cache
    // test below counts the same split.
    EXPECT_EQ(reading.pictures, 4);
    EXPECT_EQ(reading.barcodes, QStringList{"INV-12/3"});
    EXPECT_EQ(reading.cuts, 1);
    EXPECT_EQ(reading.drawerPulses, 0);
  }
}

// The receipt as it comes out of the printer, with the real pictures, for people to look at.
TEST_F(ReceiptTest, RenderedReceiptIsSavedAsAPicture) {
  configure({{"show_sec_lang_in_receipt", "true"}});
  for (const QString paper : {QStringLiteral("58mm"), QStringLiteral("80mm")}) {
    usePaper(paper);
    PrintImageCache::clear();
    // Without a painter argument the controller draws with its own. Those pictures can differ with
    // the fonts of the machine, so this test checks widths and saves the result but compares no
    // stored bytes.
    const QByteArray bytes = ReceiptController().generateOrderReceiptBytes(std::nullopt, order());
    const int dots = paper == u"58mm" ? 384 : 576;
    const auto reading = readEscPos(bytes, dots);
    ASSERT_FALSE(reading.paper.isNull());
    EXPECT_EQ(reading.paper.width(), dots);
    QDir().mkpath(QStringLiteral(RAVELTO_SCREENSHOT_DIR));
    EXPECT_TRUE(reading.paper.save(QStringLiteral(RAVELTO_SCREENSHOT_DIR) + "/receipt_" + paper + ".png"));
    // Every picture fits the paper: nothing is cut on narrow rolls.
    for (int i = 0; i + 4 < bytes.size(); ++i)
      if (bytes[i] == 0x1B && bytes[i + 1] == 0x2A && bytes[i + 2] == 0x21) {
        // The width is sent low byte first: 80 01 is 384 and 40 02 is 576. The casts matter where
        // char is signed, as 0x80 would otherwise turn negative and spoil the sum.
        const int width = static_cast<unsigned char>(bytes[i + 3]) | (static_cast<unsigned char>(bytes[i + 4]) << 8);
        ASSERT_EQ(width, dots);
        // Steps over the rest of the five-byte header and three bytes per dot column, 4 + 1152 for
        // a width of 384; the loop adds the last step. Picture data that happens to hold 1B 2A 21
        // is thus not taken for a new command.
        i += 4 + 3 * width;
      }
  }
}

TEST_F(ReceiptTest, LayoutFollowsTheOrder) {
  usePaper("80mm");
  // Each case changes a fresh order and fresh options. The expected strings are whole printed
  // lines, since contains() on a string list compares complete entries and not parts of them.
  struct Case {
    const char* name;
    std::function<void(OrderModel&, ReceiptOptions&)> change;
    QStringList present;
    QStringList absent;
  };
  const std::vector<Case> cases = {
      {"first print",
       [](OrderModel&, ReceiptOptions&) {},
       {"DINE-IN", "Cashier: Chloe Cashier", "Payment Method: card", "Customer: Sara"},
       {"[DUPLICATE]", "Delivery address"}},
      {"duplicate", [](OrderModel&, ReceiptOptions& r) { r.duplicate = true; }, {"[DUPLICATE]"}, {}},
      {"pickup", [](OrderModel& o, ReceiptOptions&) { o.deliveryType = DeliveryType::pickup; }, {"TAKE WAY"}, {}},
      {"cashier from the argument",
       [](OrderModel& o, ReceiptOptions& r) {
         // The name on the order has to be absent for the argument to show; with neither of them
         // the next but one case expects "N/A".
         o.openedByUser.reset();
         r.cashierName = "Marcus";
       },
       {"Cashier: Marcus"},
       {}},
      {"no cashier at all", [](OrderModel& o, ReceiptOptions&) { o.openedByUser.reset(); }, {"Cashier: N/A"}, {}},
      {"delivery with an address",
       [](OrderModel& o, ReceiptOptions& r) {
         o.deliveryType = DeliveryType::delivery;
         // The address is taken from the notes: what follows "Deliver to" is printed, and the part
         // after the next middle dot goes on a line of its own. A delivery without such a note
         // prints no address heading.
         o.notes = QString::fromUtf8("Online order #12 \xC2\xB7 Sara \xC2\xB7 Deliver to Villa 4 \xC2\xB7 Street 9");
         o.deliveryPerson = OrderActor{"d1", "Omar"};
         r.customerPhone = "+971500000000";
       },
       {"DELIVERY", "Delivery address", "Deliver to Villa 4", "Street 9", "Delivery By: Omar",
        "Cust. Phone: +971500000000"},
       {}},
      {"delivery without an address",
       [](OrderModel& o, ReceiptOptions&) { o.deliveryType = DeliveryType::delivery; },
       {"DELIVERY"},
       {"Delivery address"}},
      // An order saved with nothing paid names no payment method (the model's
      // default, cash, was printed) and says that it is unpaid.
      {"saved unpaid",
       [](OrderModel& o, ReceiptOptions&) {
         o.paymentStatus = "unpaid";
         o.paidAmount = 0;
         o.paymentMethod = PaymentMethod::cash;
       },
       {"Unpaid"},
       {"Payment Method: cash", "Payment Method: card"}},
      {"no payment status and nothing paid",
       [](OrderModel& o, ReceiptOptions&) {
         // With no status to go by, the paid amount decides: 0 prints "Unpaid". A partly paid
         // order, 1000 of 4600, still names its method.
         o.paymentStatus.clear();
         o.paidAmount = 0;
       },
       {"Unpaid"},
       {"Payment Method: card"}},
      {"partly paid", [](OrderModel& o, ReceiptOptions&) { o.paymentStatus = "partially_paid"; o.paidAmount = 1000; },
       {"Payment Method: card"}, {"Unpaid"}},
  };
  for (const auto& c : cases) {
    OrderModel o = order();
    ReceiptOptions options;
    c.change(o, options);
    const auto texts =
        readEscPos(ReceiptController(stubPainter).generateOrderReceiptBytes(std::nullopt, o, options)).texts();
    for (const QString& line : c.present) EXPECT_TRUE(texts.contains(line)) << c.name << ": " << line.toStdString();
    for (const QString& line : c.absent) EXPECT_FALSE(texts.contains(line)) << c.name << ": " << line.toStdString();
  }
  // The unpaid mark does not hang on the payment-method setting: it is no method.
  configure({{"show_pay_method", "false"}});
  OrderModel unpaid = order();
  unpaid.paymentStatus = "unpaid";
  unpaid.paidAmount = 0;
  const auto texts = readEscPos(ReceiptController(stubPainter).generateOrderReceiptBytes(std::nullopt, unpaid)).texts();
  EXPECT_TRUE(texts.contains("Unpaid"));
  // filter() finds parts of lines, so this also rules out the bare "Payment Method:" heading that
  // several payments would print.
  EXPECT_TRUE(texts.filter("Payment Method").isEmpty());
}

// A sale paid by several methods names each with what it paid, as the server
// recorded the payments: a wallet payment as the wallet, a voided payment not
// at all, a refund apart from what it gave back of; one method keeps the single line.
TEST_F(ReceiptTest, EveryMethodOfASaleIsPrintedWithWhatItPaid) {
  usePaper("80mm");
  // Builds the payment from JSON, through the same fromMap parsing that recorded payments need.
  // The last two arguments are left out of the object when null, so a plain payment has no
  // reversedPaymentId or reason key at all.
  auto payment = [](const char* id, const char* method, qint64 amount, const char* kind = "payment",
                    const char* reverses = nullptr, const char* reason = nullptr) {
    QJsonObject p{{"id", id}, {"paymentMethod", method}, {"amount", amount}, {"kind", kind}, {"status", "completed"}};
    if (reverses) p.insert("reversedPaymentId", reverses);
    if (reason) p.insert("reason", reason);
    return OrderPaymentInfo::fromMap(p);
  };
  // The refunds that carry this reason and point at a payment are expected on a "Refunded to"
  // line. The cash refund in the voided case has neither and is expected to print nothing.
  const char* const byEdit = "Automatic refund after order total update";
  struct Case {
    const char* name;
    QList<OrderPaymentInfo> payments;
    QStringList expected;  // the lines from "Payment Method" on, blanks squeezed
  };
  // Payments by one method are added up at the place of the first: cash 1500 and 500 print as
  // "cash 20 AED" above the card. In the voided case v1 points at p2 and removes its 2600, the
  // refund of 500 leaves cash at 20, and "bank" prints as "online". A single method prints without
  // an amount, even when part of it was refunded.
  const Case cases[] = {
      {"cash, wallet and credit",
       {payment("p1", "cash", 2000), payment("p2", "wallet", 1000), payment("p3", "credit", 800)},
       {"Payment Method:", "cash 20 AED", "wallet 10 AED", "credit 8 AED"}},
      {"two cash payments and a card",
       {payment("p1", "cash", 1500), payment("p2", "card", 2600), payment("p3", "cash", 500)},
       {"Payment Method:", "cash 20 AED", "card 26 AED"}},
      {"a voided card payment and a refund",
       {payment("p1", "cash", 2000), payment("p2", "card", 2600), payment("v1", "card", 2600, "void", "p2"),
        payment("r1", "cash", 500, "refund"), payment("p3", "bank", 2600)},
       {"Payment Method:", "cash 20 AED", "online 26 AED"}},
      // A refund gives part of a payment back: the payment still says how the sale was
      // paid, and what an edit gave back to the card is named below it.
      {"a card payment partly given back by an edit",
       {payment("p1", "cash", 2000), payment("p2", "card", 2000), payment("r1", "card", 1100, "refund", "p2", byEdit)},
       {"Payment Method:", "cash 20 AED", "card 20 AED", "Refunded to card 11 AED"}},
      {"a card payment given back by an edit to one line",
       {payment("p1", "card", 4000), payment("r1", "card", 3100, "refund", "p1", byEdit)},
       {"Payment Method: card", "Refunded to card 31 AED"}},
      {"one method", {payment("p1", "wallet", 4600)}, {"Payment Method: wallet"}},
      {"no payments recorded", {}, {"Payment Method: card"}},
  };
  for (const auto& c : cases) {
    OrderModel o = order();
    // The payments need not add up to the order's 4600; the first case holds 3800. The receipt is
    // expected to print them as recorded.
    o.payments = c.payments;
    QStringList texts;
    for (const QString& line :
         readEscPos(ReceiptController(stubPainter).generateOrderReceiptBytes(std::nullopt, o)).texts())
      texts << line.simplified();
    // Searches by prefix because the line differs by case: a bare "Payment Method:" above a list,
    // or the method on the same line. When nothing matches, the index ends at the size of the list
    // and the assertion stops the test before mid() is used.
    qsizetype first = 0;
    while (first < texts.size() && !texts[first].startsWith("Payment Method")) ++first;
    ASSERT_LT(first, texts.size()) << c.name << ": " << texts.join("\n").toStdString();
    // Takes one line more than expected and requires it to be blank, so an extra payment line
    // after the right ones fails the test too.
    EXPECT_EQ(texts.mid(first, c.expected.size() + 1), c.expected + QStringList{""})
        << c.name << ": " << texts.join("\n").toStdString();
  }
}

// The till's Wallet travels as one credit payment; the receipt names what the
// wallet held and what the customer now owes, each with its amount, from the
// split the till took it with; and the change handed back is printed.
TEST_F(ReceiptTest, TheWalletsShareAndWhatIsOwedAndTheChangeArePrintedApart) {
  usePaper("80mm");
  auto payment = [](const char* id, const char* method, qint64 amount) {
    return OrderPaymentInfo::fromMap(QJsonObject{
        {"id", id}, {"paymentMethod", method}, {"amount", amount}, {"kind", "payment"}, {"status", "completed"}});
  };
  // A credit payment as the server answers it with the wallet's share it kept.
  auto kept = [&](const char* id, qint64 amount, qint64 fromWallet) {
    OrderPaymentInfo p = payment(id, "credit", amount);
    // Setting 0 differs from leaving the field alone: 0 says that nothing came from the wallet,
    // while an unset share leaves the split unknown.
    p.walletAmount = fromWallet;
    return p;
  };
  struct Case {
    const char* name;
    QList<OrderPaymentInfo> payments;
    std::optional<ReceiptWalletSplit> split;
    qint64 change;
    QStringList expected;  // the lines from "Payment Method" on, blanks squeezed
  };
  // A split divides the credit payment: 2400 with 1000 from the wallet prints "wallet 10 AED" and
  // "credit owed 14 AED", and a part that is 0 gets no line. The share kept on the payment wins
  // over the till's split, so a kept 0 prints 24 AED owed although the till says 2400 came from
  // the wallet. With neither known, the plain single line stays.
  const Case cases[] = {
      {"wholly from the wallet", {payment("p1", "credit", 3500)}, ReceiptWalletSplit{3500, 0}, 0,
       {"Payment Method:", "wallet 35 AED"}},
      {"cash, the wallet and new credit", {payment("p1", "cash", 2000), payment("p2", "credit", 2400)},
       ReceiptWalletSplit{1000, 1400}, 0, {"Payment Method:", "cash 20 AED", "wallet 10 AED", "credit owed 14 AED"}},
      {"all on credit", {payment("p1", "credit", 2400)}, ReceiptWalletSplit{0, 2400}, 0,
       {"Payment Method:", "credit owed 24 AED"}},
      {"a reprint, the split unknown", {payment("p1", "credit", 2400)}, std::nullopt, 0, {"Payment Method: credit"}},
      {"a reprint, the split kept by the server", {payment("p1", "cash", 2000), kept("p2", 2400, 1000)}, std::nullopt,
       0, {"Payment Method:", "cash 20 AED", "wallet 10 AED", "credit owed 14 AED"}},
      {"the kept split before the till's", {kept("p1", 2400, 0)}, ReceiptWalletSplit{2400, 0}, 0,
       {"Payment Method:", "credit owed 24 AED"}},
      {"cash with change", {payment("p1", "cash", 900)}, std::nullopt, 3100, {"Payment Method: cash", "Change 31 AED"}},
  };
  for (const auto& c : cases) {
    OrderModel o = order();
    o.payments = c.payments;
    // Change has its own line below the payments and does not turn a single method into a list:
    // 3100 prints as "Change 31 AED" under "Payment Method: cash".
    o.changeAmount = c.change;
    ReceiptOptions options;
    options.wallet = c.split;
    QStringList texts;
    for (const QString& line :
         readEscPos(ReceiptController(stubPainter).generateOrderReceiptBytes(std::nullopt, o, options)).texts())
      texts << line.simplified();
    // An exact match, unlike the prefix search in the test above: a single-method line where a
    // bare heading is expected gives -1 and fails here.
    const qsizetype first = texts.indexOf(c.expected.first());
    ASSERT_GE(first, 0) << c.name << ": " << texts.join("\n").toStdString();
    EXPECT_EQ(texts.mid(first, c.expected.size() + 1), c.expected + QStringList{""})
        << c.name << ": " << texts.join("\n").toStdString();
  }
}

TEST_F(ReceiptTest, BarcodeOnlyForCode39Labels) {
  struct Case {
    QString billNo;
    QString barcodeSetting;
    QStringList barcodes;
  };
  // Code 39 has capitals, digits and a few signs such as "-" and "/". Lower case is therefore
  // raised first, while "#" and "_" have no code and the barcode is left out altogether. The last
  // case has a printable label but the setting off.
  for (const Case& c : {Case{"inv-12/3", "true", {"INV-12/3"}}, Case{"INV#4", "true", {}}, Case{"A_1", "true", {}},
                        Case{"inv-12/3", "false", {}}}) {
    configure({{"show_barcode", c.barcodeSetting}});
    OrderModel o = order();
    o.billNo = c.billNo;
    EXPECT_EQ(readEscPos(ReceiptController(stubPainter).generateOrderReceiptBytes(std::nullopt, o)).barcodes,
              c.barcodes)
        << c.billNo.toStdString();
  }
}

TEST_F(ReceiptTest, DrawerPulseComesAfterTheFeedAndBeforeTheCut) {
  ReceiptOptions options;
  options.openDrawer = true;
  const QByteArray bytes = ReceiptController(stubPainter).generateOrderReceiptBytes(std::nullopt, order(), options);
  // fromHex() skips the blanks, which just group the commands: the feed, the pulse, five line
  // feeds and the cut. Without openDrawer the stored receipts hold no pulse, as the first test
  // checks.
  EXPECT_TRUE(bytes.endsWith(QByteArray::fromHex("1B6403 1B7030 3330 0A0A0A0A0A 1D5630")));
  EXPECT_EQ(readEscPos(bytes).drawerPulses, 1);
}

TEST_F(ReceiptTest, UnpricedOrderIsRefused) {
  OrderModel o = order();
  // serverGrandTotal still holds 4600; the flag alone must be enough to refuse the order.
  o.hasServerGrandTotal = false;
  try {
    ReceiptController(stubPainter).generateOrderReceiptBytes(std::nullopt, o);
    FAIL() << "an unpriced order printed";
  } catch (const ClientError& e) {
    EXPECT_EQ(e.message(), "A server-priced order is required to print a receipt.");
  }
}

TEST_F(ReceiptTest, ControlCharactersInANotePrintHarmlessly) {
  usePaper("58mm");
  OrderModel o = order();
  // Holds the byte sequences for a drawer pulse, a cut and a printer reset between ordinary
  // letters. The digits 3 and 0 are written as escapes but are plain characters in the result.
  const QString attack = QStringLiteral("no ice\x1Bp0\x33\x30\x1DV0\x1B@");
  o.customerName = attack;
  o.items[0].name = attack;
  // Delivery makes the receipt print the address from the notes, which gives the text a third way
  // onto the paper besides the customer and item names.
  o.deliveryType = DeliveryType::delivery;
  o.notes = QString::fromUtf8("Online order #7 \xC2\xB7 Sara \xC2\xB7 Deliver to ") + attack;
  const QByteArray bytes = ReceiptController(stubPainter).generateOrderReceiptBytes(std::nullopt, o);
  test::FakePrinter printer;
  PrinterDevice device;
  device.name = "Counter";
  device.address = "127.0.0.1";
  device.connection = PrinterConnection::network;
  device.port = printer.port();
  // Sent through the real transport, so the checks read what reached the printer and not just what
  // the controller returned.
  await(PrinterService().printUSB(bytes, device));
  ASSERT_TRUE(test::spinUntil([&] { return printer.jobs().size() == 1; }));
  const auto reading = readEscPos(printer.jobs().first(), 384);
  EXPECT_EQ(reading.drawerPulses, 0);
  // The one cut is the receipt's own, at its end.
  EXPECT_EQ(reading.cuts, 1);
  EXPECT_TRUE(reading.unknownCommands.isEmpty());
  // The control characters are dropped and the letters that followed them stay, so "p030", "V0"
  // and "@" print as text.
  EXPECT_TRUE(reading.texts().contains("Customer: no icep030V0@"));
  // A name in a script the printer cannot hold prints, with question marks.
  o = order();
  o.items[0].name = QString::fromUtf8("\xD9\x82\xD9\x87\xD9\x88\xD8\xA9 Latte");
  EXPECT_TRUE(readEscPos(ReceiptController(stubPainter).generateOrderReceiptBytes(std::nullopt, o)).lines.size() > 10);
}

TEST_F(ReceiptTest, TotalsSectionLines) {
  OrderModel o = order();
  OrderItemModel tea;
  tea.name = "Tea";
  tea.serverTaxAmount = 25;
  tea.serverTotalAmount = 1025;
  // A second tax at a fractional rate, and a levy whose amount is 0, which must not get a line in
  // the totals.
  tea.serverTaxLines = QList<OrderItemTaxLine>{{"svc", "Service", 2.5, 25, 1}, {"zero", "Levy", 1, 0, 2}};
  o.items.append(tea);
  o.deliveryFee = 500;
  const auto lines = ReceiptController::taxBreakdown(o);
  const QString label = ReceiptController::taxLabel(lines);
  // Two taxes with different names fall back to the general word. The plain sample order has VAT
  // alone and gets "VAT" as its label further down.
  EXPECT_EQ(label, "Tax");
  QStringList shown;
  for (const auto& l : ReceiptController::totalsSection(o, lines, label).lines)
    shown.append(l.label.first().text + " = " + l.value.text);
  // VAT is summed over the items, 162 + 64 = 226. The subtotal and net total are the server's
  // figures and are not worked out again: the added tea and the 500 delivery fee leave them at
  // 45.24 and 46. A whole rate prints as 5%, a fractional one with two decimals, and amounts drop
  // trailing zeros, so -50 becomes -0.5.
  EXPECT_EQ(shown,
            (QStringList{"Total (Ex. Tax) = 45.24 AED", "VAT (5%) = 2.26 AED", "Service (2.50%) = 0.25 AED",
                         "Discount = -1 AED", "Rounding = -0.5 AED", "Delivery fee = 5 AED", "Net Total = 46 AED"}));
  EXPECT_EQ(ReceiptController::taxLabel(ReceiptController::taxBreakdown(order())), "VAT");
  OrderModel untaxed = order();
  // The list is set but empty, which means no tax lines.
  for (auto& item : untaxed.items) item.serverTaxLines = QList<OrderItemTaxLine>{};
  const auto none = ReceiptController::taxBreakdown(untaxed);
  EXPECT_TRUE(none.isEmpty());
  // Index 1 is the place right after the total before tax, where the separate taxes would
  // otherwise start; one "Tax Amount" line stands there instead.
  EXPECT_EQ(ReceiptController::totalsSection(untaxed, none, "Tax").lines[1].label.first().text, "Tax Amount");
}

TEST_F(ReceiptTest, CachedSectionsKeepTheirPictureUntilTheKeyChanges) {
  int drawn = 0;
  // Counts the pictures that are really drawn; a section served from the cache does not reach the
  // painter.
  auto counting = [&](const ReceiptSection& s) {
    ++drawn;
    return stubPainter(s);
  };
  ReceiptController controller(counting);
  // Fills the cache with the three sections that do not depend on the order.
  controller.warmUp();
  EXPECT_EQ(drawn, 3);
  controller.generateOrderReceiptBytes(std::nullopt, order());
  EXPECT_EQ(drawn, 4);  // only the totals
  // A changed phone number alone does not redraw a cached section. The count rises by one for the
  // totals, which are drawn for each receipt.
  configure({{"branch_phone1", "+971 4 999 9999"}});
  controller.generateOrderReceiptBytes(std::nullopt, order());
  EXPECT_EQ(drawn, 5);  // the phone is not in the key
  configure({{"branch_name", "Other Cafe"}});
  controller.generateOrderReceiptBytes(std::nullopt, order());
  // Two more: the totals again, and the one cached section whose key holds the branch name. The
  // other two are still served from the cache.
  EXPECT_EQ(drawn, 7);
}

// ---- report slip ----

TEST_F(ReceiptTest, ReportSlipLayout) {
  usePaper("80mm");
  PrintableReportData report;
  report.title = "Shift report";
  report.subtitle = "Shift 7";
  report.headerLines = {"Staff: Chloe", "   ", "Opened 09:00"};
  PrintableReportRow total{"Total sales", "120 AED", true, 12000};
  PrintableReportRow plain{"Refunds", "0 AED"};
  PrintableReportRow stock{"Beans", "Sales 40 AED"};
  // An opening figure without a closing one: the slip has to say "Unavailable" for the closing
  // stock and not leave the line out or print a number.
  stock.openingStock = 10;
  stock.lowStock = true;
  // The four sections cover rows with a note, neither rows nor note, a note alone, and a row with
  // stock figures.
  report.sections = {
      {"Sales", {total, plain}, QString("Card included")},
      {"Empty", {}, std::nullopt},
      {"Voids", {}, QString("No sales")},
      {"Stock", {stock}, std::nullopt},
  };
  // The print time is passed in, so the "Printed:" line can be compared exactly: 14:07 becomes
  // 02:07 PM.
  const QByteArray bytes = ReportReceiptController::generateReport(report, QDateTime(QDate(2025, 3, 5), QTime(14, 7)));
  const auto reading = readEscPos(bytes);
  const QStringList texts = reading.texts();
  EXPECT_TRUE(reading.unknownCommands.isEmpty());
  EXPECT_EQ(texts.count("Staff: Chloe") + texts.count("Opened 09:00"), 2);
  EXPECT_TRUE(texts.contains("Printed: 05 Mar 2025, 02:07 PM"));
  EXPECT_TRUE(texts.contains("SHIFT REPORT"));
  const int empty = int(texts.indexOf("EMPTY"));
  ASSERT_GE(empty, 0);
  // A section with nothing in it still prints its title in capitals, with the rule of 48 dashes
  // for 80 mm paper directly below.
  EXPECT_EQ(texts[empty + 1], QString(48, u'-'));
  EXPECT_TRUE(texts.contains("No sales"));
  EXPECT_TRUE(texts.contains("Card included"));
  // One match for the whole slip: the sales and refund rows have no stock figures and must not get
  // stock lines.
  ASSERT_EQ(texts.filter("Closing stock").size(), 1);
  EXPECT_TRUE(texts.filter("Closing stock").first().endsWith("Unavailable"));
  EXPECT_TRUE(texts.filter("Opening stock").first().endsWith("10"));
  EXPECT_TRUE(texts.contains("Low stock alert"));
  EXPECT_TRUE(texts.contains("Amounts in AED"));
  EXPECT_FALSE(texts.contains("AED")) << "a lone currency line";
  // The emphasised row is bold; the plain row after it turns bold off before its label.
  const QByteArray plainRow = QByteArray::fromHex("1B2400001B61301B45001C2E") + "Refunds";
  EXPECT_TRUE(bytes.contains(plainRow));
  // The same feed, blank lines and cut as a receipt, with no drawer pulse between them.
  EXPECT_TRUE(bytes.endsWith(QByteArray::fromHex("1B6403 0A0A0A0A0A 1D5630")));
  // A note in a section without rows is a centred row; after rows it is a centred text line.
  EXPECT_TRUE(bytes.contains(QByteArray::fromHex("1B2400001B61311C2E") + "Card included"));
  const auto noSales = std::find_if(reading.lines.cbegin(), reading.lines.cend(),
                                    [](const test::EscPosLine& l) { return l.text.trimmed() == "No sales"; });
  ASSERT_NE(noSales, reading.lines.cend());
  // Checks the alignment the printer is set to for this line, since the text alone does not show
  // whether it is centred.
  EXPECT_EQ(noSales->align, 1);
}

TEST_F(ReceiptTest, ReportSlipsGoToTheDefaultPrinter) {
  DefaultPrinterReportSlips slips;
  // No default printer is stored yet. print() must fail with an error for the user in that state,
  // even when the caller did not ask available() first.
  EXPECT_FALSE(slips.available());
  EXPECT_THROW(await(slips.print(PrintableReportData{"Daily", "05 Mar 2025", {}, {}})), ClientError);
  test::FakePrinter printer;
  DB::main().put("defaultPrinter", QVariantMap{{"name", "Counter"}, {"connectionType", "network"},
                                                {"address", "127.0.0.1"}, {"port", printer.port()}});
  // The same object answers differently now, so the setting is looked up at the call and not kept
  // from construction.
  EXPECT_TRUE(slips.available());
  await(slips.print(PrintableReportData{"Daily", "05 Mar 2025", {}, {}}));
  ASSERT_TRUE(test::spinUntil([&] { return printer.jobs().size() == 1; }));
  EXPECT_TRUE(readEscPos(printer.jobs().first()).texts().contains("DAILY"));
}

TEST_F(ReceiptTest, DrawerPulseGoesToTheDefaultPrinterAlone) {
  UiService ui;
  // The missing printer is reported as a toast and not thrown, so the await returns normally. The
  // failed connection at the end is handled the same way.
  await(openDrawer(ui));
  EXPECT_EQ(ui.toastMessage(), "No printer configured");

  test::FakePrinter printer;
  DB::main().put(
      "defaultPrinter",
      QVariantMap{
          {"name", "Counter"}, {"connectionType", "network"}, {"address", "127.0.0.1"}, {"port", printer.port()}});
  await(openDrawer(ui));
  ASSERT_TRUE(test::spinUntil([&] { return printer.jobs().size() == 1; }));
  // The pulse must be the entire job: a reset, feed or cut around it would make the bytes differ.
  EXPECT_EQ(printer.jobs().first().toHex(' '), QByteArray::fromHex("1B7030 3330").toHex(' '));

  // Replaces the stored printer with one on port 1, where the test counts on nothing listening, so
  // that the connection is refused.
  DB::main().put(
      "defaultPrinter",
      QVariantMap{{"name", "Counter"}, {"connectionType", "network"}, {"address", "127.0.0.1"}, {"port", 1}});
  await(openDrawer(ui));
  EXPECT_TRUE(ui.toastMessage().startsWith("Failed to open drawer: Unable to connect to network printer 127.0.0.1:1"))
      << ui.toastMessage().toStdString();
}

}  // namespace
}  // namespace rv
