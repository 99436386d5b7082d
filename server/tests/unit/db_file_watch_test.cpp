// The open database notices at the very next look when its file stops being the one at its
// path or stops taking writes, although it no longer looks the file up while nothing changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "db/sqlite.h"
#include "test_server.h"

namespace pos::db {
namespace {

namespace fs = std::filesystem;

TEST(DatabaseFileTest, EveryChangeOnTheWayToTheFileIsSeenByTheNextLook) {
  struct Case {
    const char* name;
    const char* seen;  // what Unavailable() says right after the change
    std::function<void(const fs::path& root)> change, undo;
  };
  auto data = [](const fs::path& root) { return root / "shop" / "data"; };
  auto file = [&](const fs::path& root) { return data(root) / "pos.db"; };
  const Case cases[] = {
      {"file moved away", "missing", [&](const fs::path& r) { fs::rename(file(r), data(r) / "gone.db"); },
       [&](const fs::path& r) { fs::rename(data(r) / "gone.db", file(r)); }},
      {"file replaced by a copy", "replaced",
       [&](const fs::path& r) {
         fs::rename(file(r), data(r) / "old.db");
         fs::copy_file(data(r) / "old.db", file(r));
       },
       [&](const fs::path& r) { fs::rename(data(r) / "old.db", file(r)); }},
      {"file made read-only", "read-only",
       [&](const fs::path& r) { fs::permissions(file(r), fs::perms::owner_read | fs::perms::group_read); },
       [&](const fs::path& r) { fs::permissions(file(r), fs::perms::owner_read | fs::perms::owner_write); }},
      {"its folder moved away", "missing", [&](const fs::path& r) { fs::rename(data(r), r / "shop" / "moved"); },
       [&](const fs::path& r) { fs::rename(r / "shop" / "moved", data(r)); }},
      {"a folder further up moved away", "missing", [&](const fs::path& r) { fs::rename(r / "shop", r / "closed"); },
       [&](const fs::path& r) { fs::rename(r / "closed", r / "shop"); }},
      {"a folder further up replaced", "missing",
       [&](const fs::path& r) {
         fs::rename(r / "shop", r / "closed");
         fs::create_directories(r / "shop");
       },
       [&](const fs::path& r) {
         fs::remove(r / "shop");
         fs::rename(r / "closed", r / "shop");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir root;
    fs::create_directories(data(root.path()));
    auto db = Database::Open(file(root.path()).string());
    db->Exec("CREATE TABLE t (v INTEGER)");
    for (int i = 0; i < 3; ++i) {
      db->WithTx([&] { db->Exec("INSERT INTO t VALUES (?)", {int64_t{i}}); });
      EXPECT_EQ(db->Unavailable(), std::nullopt);
    }
    c.change(root.path());
    auto why = db->Unavailable();
    ASSERT_TRUE(why.has_value());
    EXPECT_NE(why->find(c.seen), std::string::npos) << *why;
    EXPECT_EQ(db->Unavailable(), why);  // and it stays so
    c.undo(root.path());
    EXPECT_EQ(db->Unavailable(), std::nullopt);
    db->WithTx([&] { db->Exec("INSERT INTO t VALUES (9)"); });
  }
}

// A path through a symbolic link leads through folders no watch of the path covers: the link's
// target is looked up on every look.
TEST(DatabaseFileTest, APathThroughALinkIsLookedUpEachTime) {
  test::TempDir root;
  const fs::path r = root.path();
  fs::create_directories(r / "deep" / "a");
  fs::create_directory_symlink(r / "deep" / "a", r / "current");
  auto db = Database::Open((r / "current" / "pos.db").string());
  EXPECT_EQ(db->Unavailable(), std::nullopt);
  EXPECT_EQ(db->Unavailable(), std::nullopt);
  // A folder above the link's target moves and another takes its place: nothing on the path
  // as written changes, but it now leads to another file.
  fs::rename(r / "deep", r / "old");
  fs::create_directories(r / "deep" / "a");
  fs::copy_file(r / "old" / "a" / "pos.db", r / "deep" / "a" / "pos.db");
  auto why = db->Unavailable();
  ASSERT_TRUE(why.has_value());
  EXPECT_NE(why->find("replaced"), std::string::npos) << *why;
}

}  // namespace
}  // namespace pos::db
