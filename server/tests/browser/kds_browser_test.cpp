// The kitchen display page in a real headless browser against the real server: a screen
// pairs with a code from the till, shows an order's ticket, bumps it, and shows waiters'
// notes as text, never as markup.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "devtools.h"
#include "sales_fixtures.h"

namespace pos::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* const kHostileNote = "<img src=x onerror=alert(1)>";

fs::path ScreenshotDir() {
  fs::path exe = fs::read_symlink("/proc/self/exe");
  fs::path dir = exe.parent_path().parent_path() / "screenshots";
  fs::create_directories(dir);
  return dir;
}

std::string Quoted(const std::string& s) { return Json(s).dump(); }

class KitchenDisplayBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    browser = Browser::Launch(&why);
    if (!browser) GTEST_SKIP() << why;
    sales.NoTax();
    base = "http://127.0.0.1:" + std::to_string(sales.server().port());
  }

  // Number of cards in a column of the board.
  int CardsIn(const std::string& status) {
    return browser->Eval("document.querySelectorAll('.column-" + status + " article.ticket').length").get<int>();
  }

  Json Tickets() const { return sales.Get("/v1/kds/tickets").json()["data"]; }

  SalesShop sales;
  std::unique_ptr<Browser> browser;
  std::string base;
};

TEST_F(KitchenDisplayBrowser, PairsShowsAnOrderBumpsItAndKeepsNotesAsText) {
  // Two stations (so a new screen waits to be given one), every product going to the grill,
  // and a pairing code on the till.
  ASSERT_EQ(sales.Post("/v1/kds/stations", {{"name", "Bar"}}).status, 201);
  auto station = sales.Post("/v1/kds/stations", {{"name", "Grill"}});
  ASSERT_EQ(station.status, 201) << station.body;
  std::string stationID = station.json()["data"]["id"];
  auto rule = sales.Post("/v1/kds/routes", {{"stationId", stationID}});
  ASSERT_EQ(rule.status, 201) << rule.body;
  auto pairing = sales.Post("/v1/kds/pairings", Json::object());
  ASSERT_EQ(pairing.status, 201) << pairing.body;
  std::string code = pairing.json()["data"]["code"];
  std::string pairingID = pairing.json()["data"]["id"];
  ASSERT_EQ(code.size(), 6u);

  // The server's root leads a screen to the display page, which asks for a code.
  browser->Navigate(base + "/");
  ASSERT_TRUE(browser->WaitFor("location.pathname === '/kds' && !document.getElementById('pairing').hidden", 120s));

  // A five-digit code is refused in the page; the real one typed with a space pairs.
  browser->Eval("document.getElementById('code').value = '12345'; "
                "document.getElementById('pair-form').requestSubmit()");
  EXPECT_EQ(browser->Eval("document.getElementById('message').textContent"), "Enter the 6-digit code shown on the POS.");
  std::string spaced = code.substr(0, 3) + " " + code.substr(3);
  browser->Eval("document.getElementById('code').value = " + Quoted(spaced) +
                "; document.getElementById('pair-form').requestSubmit()");
  ASSERT_TRUE(browser->WaitFor("!document.getElementById('display').hidden", 120s));
  ASSERT_TRUE(browser->WaitFor("document.getElementById('status').textContent === 'Paired · choose a station on the POS'", 120s))
      << browser->Eval("document.getElementById('status').textContent + ' / ' + document.getElementById('message').textContent");
  EXPECT_EQ(browser->Eval("localStorage.getItem('ravelto.kds.display.token').length"), 64);

  // The till assigns the new screen to the station.
  auto status = sales.Get("/v1/kds/pairings/" + pairingID);
  ASSERT_EQ(status.status, 200) << status.body;
  ASSERT_EQ(status.json()["data"]["status"], "paired");
  std::string deviceID = status.json()["data"]["device"]["id"];
  auto assigned = sales.Put("/v1/kds/devices/" + deviceID, {{"stationId", stationID}});
  ASSERT_EQ(assigned.status, 200) << assigned.body;

  // An order through the API shows on the screen within five seconds.
  std::string shift = sales.Shift(sales.cashier, "staff-cashier");
  std::string burger = sales.Product("Burger", 1500);
  std::string soup = sales.Product("شوربة عدس", 900);
  Json body = SalesShop::OrderBody(shift, {{burger, 2}, {soup, 1}});
  body["orderNotes"] = kHostileNote;
  Json order = sales.Create(body, sales.cashier);
  ASSERT_TRUE(browser->WaitFor("document.querySelectorAll('.column-new article.ticket').length === 2", 120s))
      << browser->Eval("document.getElementById('status').textContent + ' / ' + document.getElementById('message').textContent");
  EXPECT_EQ(browser->Eval("document.getElementById('heading').textContent"), "Grill");
  EXPECT_EQ(browser->Eval("document.getElementById('count').textContent"), "2 active tickets");

  // The products were made in their one size, stored as "Default": the kitchen reads the
  // product alone, never that word.
  for (const auto& t : Tickets()) EXPECT_EQ(t.value("variantName", ""), "Default") << t.dump();
  EXPECT_EQ(browser->Eval("document.querySelectorAll('#board .variant').length"), 0);
  EXPECT_EQ(browser->Eval("document.getElementById('board').textContent.toLowerCase().includes('default')"), false);

  // The waiter's note is shown as the text it is: no element made from it, no dialog opened.
  EXPECT_EQ(browser->Eval("document.querySelectorAll('#board img').length"), 0);
  EXPECT_EQ(browser->Eval("[...document.querySelectorAll('#board .note')].map(n => n.textContent)"),
            Json::array({std::string("Order: ") + kHostileNote, std::string("Order: ") + kHostileNote}));
  for (const auto& e : browser->Events()) EXPECT_NE(e.value("method", ""), "Page.javascriptDialogOpening");

  // Bumping the burger on the screen moves it to Preparing here and on the server.
  browser->Eval("[...document.querySelectorAll('.column-new article.ticket')]"
                ".find(c => c.textContent.includes('Burger')).querySelector('button.action').click()");
  ASSERT_TRUE(browser->WaitFor("document.querySelectorAll('.column-preparing article.ticket').length === 1", 120s));
  std::string burgerTicket;
  for (const auto& t : Tickets()) {
    if (t["productName"] == "Burger") {
      EXPECT_EQ(t["status"], "preparing");
      burgerTicket = t["id"];
    }
  }
  ASSERT_FALSE(burgerTicket.empty());

  // A third column: more orders, one made ready on the till; then a picture for people to look at.
  Json second = sales.Create(SalesShop::OrderBody(shift, {{burger, 1}}), sales.cashier);
  sales.Create(SalesShop::OrderBody(shift, {{soup, 3}}), sales.cashier);
  for (const auto& t : Tickets()) {
    if (t["orderId"] == second["id"]) {
      auto r = sales.Put("/v1/kds/tickets/" + t["id"].get<std::string>() + "/status", {{"status", "ready"}});
      ASSERT_EQ(r.status, 200) << r.body;
    }
  }
  ASSERT_TRUE(browser->WaitFor("document.querySelectorAll('.column-ready article.ticket').length === 1 && "
                               "document.querySelectorAll('.column-new article.ticket').length === 2",
                               5s));
  std::string png = browser->Screenshot();
  ASSERT_GT(png.size(), 1000u);
  std::ofstream(ScreenshotDir() / "kds_board.png", std::ios::binary) << png;

  // Served tickets move to the history view.
  browser->Eval("[...document.querySelectorAll('.column-ready button.action')][0].click()");
  ASSERT_TRUE(browser->WaitFor("document.querySelectorAll('.column-ready article.ticket').length === 0", 120s));
  browser->Eval("const v = document.getElementById('view'); v.value = 'history'; v.dispatchEvent(new Event('change'))");
  EXPECT_EQ(CardsIn("served"), 1);
  (void)order;
}

// Chromium keeps its single-instance socket under TMPDIR, and a socket's path is at most 107
// bytes: the browser starts from a folder of its own whatever the length of TMPDIR.
TEST(KitchenDisplayBrowserStart, StartsWhateverTheLengthOfTmpdir) {
  const char* old = std::getenv("TMPDIR");
  const std::string before = old ? old : "";
  TempDir base;
  const fs::path deep = base.path() / std::string(90, 'd');
  fs::create_directories(deep);
  setenv("TMPDIR", deep.c_str(), 1);
  std::string why;
  std::unique_ptr<Browser> browser;
  try {
    browser = Browser::Launch(&why);
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
  if (old) setenv("TMPDIR", before.c_str(), 1);
  else unsetenv("TMPDIR");
  if (!browser && !why.empty()) GTEST_SKIP() << why;
  ASSERT_TRUE(browser);
  EXPECT_EQ(browser->Eval("6 * 7"), 42);
}

TEST_F(KitchenDisplayBrowser, RevokedScreensReturnToPairingAndBadLinksAreRefused) {
  auto station = sales.Post("/v1/kds/stations", {{"name", "Bar"}});
  ASSERT_EQ(station.status, 201) << station.body;
  std::string stationID = station.json()["data"]["id"];
  auto device = sales.Post("/v1/kds/devices", {{"name", "Bar screen"}, {"stationId", stationID}});
  ASSERT_EQ(device.status, 201) << device.body;
  std::string link = device.json()["data"]["displayUrl"];
  ASSERT_EQ(link.rfind("/kds#token=", 0), 0u) << link;

  // The link pairs the screen; the token leaves the address and is stored once accepted.
  browser->Navigate(base + link);
  ASSERT_TRUE(browser->WaitFor("document.getElementById('status').textContent === 'Connected · updates automatically'", 120s))
      << browser->Eval("document.getElementById('status').textContent + ' / ' + document.getElementById('message').textContent");
  EXPECT_EQ(browser->Eval("location.hash"), "");
  EXPECT_EQ(browser->Eval("localStorage.getItem('ravelto.kds.display.token')"),
            link.substr(std::string("/kds#token=").size()));

  // Revoked on the till: the next fetch answers 401 and the screen asks for a code again.
  std::string deviceID = device.json()["data"]["device"]["id"];
  auto revoked = sales.shop->DeleteJ("/v1/kds/devices/" + deviceID, sales.owner);
  ASSERT_EQ(revoked.status, 200) << revoked.body;
  browser->Eval("document.getElementById('refresh').click()");
  ASSERT_TRUE(browser->WaitFor("!document.getElementById('pairing').hidden", 120s));
  EXPECT_EQ(browser->Eval("document.getElementById('status').textContent"), "Pair this screen");
  EXPECT_EQ(browser->Eval("localStorage.getItem('ravelto.kds.display.token')"), nullptr);

  // A link arriving while the page is open must carry a well-formed token.
  browser->Eval("location.hash = 'token=not-a-token'");
  ASSERT_TRUE(browser->WaitFor("document.getElementById('message').textContent === "
                               "'That display link is not valid. Enter the pairing code from the POS instead.'",
                               5s));
  EXPECT_EQ(browser->Eval("location.hash"), "");
}

}  // namespace
}  // namespace pos::test
