// Sections and tables of the floor plan over HTTP against the demo shop.
#include <gtest/gtest.h>

#include "test_server.h"

namespace pos::test {
namespace {

// Returns the text under error.message, or an empty string when the body has no "error" key. A
// request that unexpectedly succeeds therefore shows up as a plain mismatch against the expected
// message.
std::string FloorMsg(const Reply& r) {
  auto j = r.json();
  return j.contains("error") ? j["error"]["message"].get<std::string>() : std::string();
}

// GoogleTest builds a new fixture object for each test, so each test gets its own DemoShop. The
// exact counts below (two sections, one table and so on) rely on that shop starting with no
// sections or tables.
class TableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    owner = SignIn(*shop, "staff-owner", "1111");
    cashier = SignIn(*shop, "staff-cashier", "3333");
  }
  // Posts as the owner and returns the reply's "data". The status check is an EXPECT because
  // ASSERT macros can't be used in a function that returns a value, so after a refused create the
  // test still runs on with whatever "data" holds. Some calls ignore the result and serve purely
  // as a check that the create is accepted.
  Json Create(const std::string& path, const Json& body) {
    auto r = shop->PostJ(path, body, owner);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json()["data"];
  }
  DemoShop shop;
  std::string owner, cashier;
};

TEST_F(TableTest, SectionsCreateEditDeleteAndNameUniquenessAmongLiveRows) {
  auto patio = Create("/v1/tables/sections", {{"name", "Patio"}, {"displayOrder", 2}, {"isActive", false}});
  EXPECT_EQ(patio["isActive"], true);  // new sections are always active
  EXPECT_EQ(patio["displayOrder"], 2);
  EXPECT_EQ(patio["licenseId"], 1001);
  // Hall is created second but with the lower display order (1 against 2), so the list check below
  // can't pass by creation order.
  auto hall = Create("/v1/tables/sections", {{"name", "Hall"}, {"displayOrder", 1}, {"color", "#aa0000"}});
  std::string pid = patio["id"], hid = hall["id"];

  auto dup = shop->PostJ("/v1/tables/sections", {{"name", "Patio"}}, owner);
  EXPECT_EQ(dup.status, 409);
  EXPECT_EQ(FloorMsg(dup), "a section with this name already exists") << dup.body;

  auto t1 = Create("/v1/tables", {{"tableNumber", "1"}, {"capacity", 4}, {"sectionId", pid}});
  Create("/v1/tables", {{"tableNumber", "2"}, {"capacity", 2}, {"sectionId", pid}});
  auto list = shop->GetJ("/v1/tables/sections", cashier).json()["data"];
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["name"], "Hall");  // by display order
  // A section without tables leaves the "tables" key out instead of sending an empty array.
  EXPECT_FALSE(list[0].contains("tables"));
  EXPECT_EQ(list[1]["tables"].size(), 2u);

  // An edit changes only what it carries; false is stored.
  auto edited = shop->PutJ("/v1/tables/sections/" + pid, {{"isActive", false}, {"color", nullptr}}, owner);
  ASSERT_EQ(edited.status, 200) << edited.body;
  EXPECT_EQ(edited.json()["data"]["isActive"], false);
  EXPECT_EQ(edited.json()["data"]["name"], "Patio");
  EXPECT_EQ(edited.json()["data"]["displayOrder"], 2);
  EXPECT_EQ(edited.json()["data"]["tables"].size(), 2u);
  // Patio was made inactive by the edit above, yet its name still counts as taken: only deletion
  // frees a name, not isActive being false.
  auto renamed = shop->PutJ("/v1/tables/sections/" + hid, {{"name", "Patio"}}, owner);
  EXPECT_EQ(renamed.status, 409);

  // An unknown section gives 404 for both edit and read, but with different messages, and both
  // texts are pinned here.
  auto missing = shop->PutJ("/v1/tables/sections/nope", {{"name", "X"}}, owner);
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(FloorMsg(missing), "record not found");
  auto getMissing = shop->GetJ("/v1/tables/sections/nope", owner);
  EXPECT_EQ(getMissing.status, 404);
  EXPECT_EQ(FloorMsg(getMissing), "Section not found");
  EXPECT_EQ(FloorMsg(shop->PutJ("/v1/tables/sections/" + pid, {{"name", 5}}, owner)), "Invalid request body");

  // Deleting a section keeps its tables, without a section; its name is free again.
  auto del = shop->DeleteJ("/v1/tables/sections/" + pid, owner);
  ASSERT_EQ(del.status, 200);
  EXPECT_EQ(del.json()["data"]["message"], "Section deleted successfully");
  // Deleting the same section again still answers 200, unlike tables, where a second delete gives
  // 404.
  EXPECT_EQ(shop->DeleteJ("/v1/tables/sections/" + pid, owner).status, 200);
  EXPECT_EQ(shop->GetJ("/v1/tables/sections/" + pid, owner).status, 404);
  auto tables = shop->GetJ("/v1/tables", cashier).json()["data"];
  ASSERT_EQ(tables.size(), 2u);
  // The key has to be absent, so a null or empty sectionId would fail here too.
  for (const auto& t : tables) EXPECT_FALSE(t.contains("sectionId")) << t.dump();
  EXPECT_EQ(shop->GetJ("/v1/tables/" + t1["id"].get<std::string>(), cashier).json()["data"]["tableNumber"], "1");
  Create("/v1/tables/sections", {{"name", "Patio"}});
}

// A section is found on the floor plan by its name: none, or one of blanks, is refused on
// create and on edit, and nothing is stored.
TEST_F(TableTest, ASectionNeedsAName) {
  const std::string patio = Create("/v1/tables/sections", {{"name", "Patio"}})["id"];
  // The first case sends no name at all, which is refused only on create; the same omission in an
  // edit is accepted at the end of this test. The blanks include a tab, so checking for spaces
  // alone would not be enough.
  const struct {
    const char* method;
    std::string path;
    Json body;
  } cases[] = {
      {"POST", "/v1/tables/sections", Json::object()},
      {"POST", "/v1/tables/sections", {{"name", ""}}},
      {"POST", "/v1/tables/sections", {{"name", " \t "}, {"displayOrder", 1}}},
      {"PUT", "/v1/tables/sections/" + patio, {{"name", ""}}},
      {"PUT", "/v1/tables/sections/" + patio, {{"name", "   "}}},
  };
  for (const auto& c : cases) {
    auto r = shop->Send(c.method, c.path, c.body.dump(), Bearer(owner));
    EXPECT_EQ(r.status, 400) << c.method << " " << c.body.dump() << ": " << r.body;
    EXPECT_EQ(FloorMsg(r), "section name is required") << c.body.dump();
  }
  // One section left shows that none of the refused creates was stored, and its unchanged name
  // shows the same for the refused edits.
  auto list = shop->GetJ("/v1/tables/sections", owner).json()["data"];
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["name"], "Patio");
  // An edit that leaves the name out keeps it.
  auto kept = shop->PutJ("/v1/tables/sections/" + patio, {{"displayOrder", 3}}, owner);
  ASSERT_EQ(kept.status, 200) << kept.body;
  EXPECT_EQ(kept.json()["data"]["name"], "Patio");
}

TEST_F(TableTest, TablesCreateEditDeleteAndNumberUniquenessAmongLiveRows) {
  // The isActive sent as false is overridden on create, as for sections; status and shape are left
  // out so that their defaults can be checked.
  auto t = Create("/v1/tables", {{"tableNumber", "7"}, {"name", "Window"}, {"capacity", 4}, {"isActive", false},
                                 {"x", 120.5}, {"y", 40}});
  EXPECT_EQ(t["status"], "available");
  EXPECT_EQ(t["shape"], "rectangle");
  EXPECT_EQ(t["isActive"], true);
  std::string id = t["id"];

  // The rows run against a shop where only table 7 exists. Number 8 is refused here for its
  // capacity and then accepted just below, so a refused create doesn't reserve its number.
  struct Bad {
    Json body;
    int status;
  } bad[] = {
      {{{"tableNumber", "7"}, {"capacity", 2}}, 409},             // live duplicate number
      {{{"tableNumber", "8"}, {"capacity", 0}}, 400},             // capacity must be above 0
      {{{"tableNumber", "9"}, {"capacity", "4"}}, 400},           // wrongly typed
      {{{"tableNumber", "9"}, {"capacity", 4}, {"sectionId", "nope"}}, 400},  // no such section
  };
  for (const auto& b : bad) EXPECT_EQ(shop->PostJ("/v1/tables", b.body, owner).status, b.status) << b.body.dump();
  // An empty sectionId means no section and is accepted, while an unknown id such as "nope" gives
  // 400.
  auto shaped = Create("/v1/tables", {{"tableNumber", "8"}, {"capacity", 2}, {"shape", "round"}, {"status", "occupied"},
                                      {"sectionId", ""}});
  EXPECT_EQ(shaped["shape"], "round");
  EXPECT_EQ(shaped["status"], "occupied");
  EXPECT_FALSE(shaped.contains("sectionId"));

  // Only x, to 0: nothing else moves.
  auto moved = shop->PutJ("/v1/tables/" + id, {{"x", 0}}, owner);
  ASSERT_EQ(moved.status, 200) << moved.body;
  auto m = moved.json()["data"];
  EXPECT_EQ(m["x"], 0.0);
  EXPECT_EQ(m["y"], 40.0);
  EXPECT_EQ(m["name"], "Window");
  EXPECT_EQ(m["capacity"], 4);
  // Unlike create, an edit does store isActive as false. The capacity is read back with a separate
  // GET, so the check doesn't rest on the edit's own reply.
  auto inactive = shop->PutJ("/v1/tables/" + id, {{"isActive", false}, {"capacity", 6}}, owner).json()["data"];
  EXPECT_EQ(inactive["isActive"], false);
  EXPECT_EQ(shop->GetJ("/v1/tables/" + id, owner).json()["data"]["capacity"], 6);
  // Number 8 belongs to the round table, so the uniqueness and capacity rules hold on edit as well
  // as on create.
  EXPECT_EQ(shop->PutJ("/v1/tables/" + id, {{"tableNumber", "8"}}, owner).status, 409);
  EXPECT_EQ(shop->PutJ("/v1/tables/" + id, {{"capacity", 0}}, owner).status, 400);
  EXPECT_EQ(FloorMsg(shop->PutJ("/v1/tables/nope", {{"x", 1}}, owner)), "record not found");

  auto section = Create("/v1/tables/sections", {{"name", "Bar"}});
  ASSERT_EQ(shop->PutJ("/v1/tables/" + id, {{"sectionId", section["id"]}}, owner).status, 200);
  // Table 8 is still live but has no section, so a filter that was ignored would return two
  // tables.
  auto inSection = shop->GetJ("/v1/tables?sectionId=" + section["id"].get<std::string>(), owner).json()["data"];
  ASSERT_EQ(inSection.size(), 1u);
  EXPECT_EQ(inSection[0]["id"], id);

  auto del = shop->DeleteJ("/v1/tables/" + id, owner);
  EXPECT_EQ(del.json()["data"]["message"], "Table deleted successfully");
  // Deleted already, or never there: not found.
  for (const std::string missing : {id, std::string("no-such-table")}) {
    auto again = shop->DeleteJ("/v1/tables/" + missing, owner);
    EXPECT_EQ(again.status, 404) << missing;
    EXPECT_EQ(FloorMsg(again), "Table not found") << missing;
  }
  auto gone = shop->GetJ("/v1/tables/" + id, owner);
  EXPECT_EQ(gone.status, 404);
  EXPECT_EQ(FloorMsg(gone), "Table not found");
  Create("/v1/tables", {{"tableNumber", "7"}, {"capacity", 2}});  // the number is free again
  // The two are table 8 and the new table 7; the deleted one is no longer listed.
  EXPECT_EQ(shop->GetJ("/v1/tables", owner).json()["data"].size(), 2u);
}

TEST_F(TableTest, ReadingNeedsTablesReadAndWritingTablesManage) {
  std::string sid = Create("/v1/tables/sections", {{"name", "Patio"}})["id"];
  std::string tid = Create("/v1/tables", {{"tableNumber", "1"}, {"capacity", 2}})["id"];
  struct Case {
    std::string method, path;
  } writes[] = {{"POST", "/v1/tables/sections"}, {"PUT", "/v1/tables/sections/" + sid},
                {"DELETE", "/v1/tables/sections/" + sid}, {"POST", "/v1/tables"},
                {"PUT", "/v1/tables/" + tid}, {"DELETE", "/v1/tables/" + tid}},
    reads[] = {{"GET", "/v1/tables/sections"}, {"GET", "/v1/tables/sections/" + sid}, {"GET", "/v1/tables"},
               {"GET", "/v1/tables/" + tid}};
  // One body serves both kinds of write: sections take the name, tables the number and a capacity
  // above 0. Since it is valid for either, a 403 comes from the missing permission and not from
  // the content.
  Json body = {{"name", "X"}, {"tableNumber", "X"}, {"capacity", 1}};
  for (const auto& w : writes) {
    auto r = shop->Send(w.method, w.path, w.method == "DELETE" ? "" : body.dump(), Bearer(cashier));
    EXPECT_EQ(r.status, 403) << w.method << " " << w.path;
    EXPECT_EQ(FloorMsg(r), "Forbidden");
  }
  for (const auto& r : reads) EXPECT_EQ(shop->GetJ(r.path, cashier).status, 200) << r.path;
  // The deny is set on the staff member and takes effect on the token the cashier already holds:
  // the same reads that gave 200 above give 403 without a new sign-in.
  auto put = shop->PutJ("/v1/permissions/staff/staff-cashier",
                        {{"policies", {{{"permissionKey", "tables.read"}, {"effect", "deny"}}}}}, owner);
  ASSERT_EQ(put.status, 200);
  for (const auto& r : reads) EXPECT_EQ(shop->GetJ(r.path, cashier).status, 403) << r.path;
  // With no token the answer is 401, as opposed to 403 for a known user without the permission.
  EXPECT_EQ(shop->Get("/v1/tables").status, 401);
  // Nothing the cashier sent was stored.
  EXPECT_EQ(shop->GetJ("/v1/tables/sections", owner).json()["data"].size(), 1u);
  // One section and one table are what the owner created, so the refused deletes removed nothing
  // either.
  EXPECT_EQ(shop->GetJ("/v1/tables", owner).json()["data"].size(), 1u);
}

}  // namespace
}  // namespace pos::test
