/*
 * Checks which effect a permission key resolves to and which level decided it: the staff row
 * first, then the role row, then the role's default from the definitions, and otherwise deny. The
 * definitions are shared state that resolveEffect doesn't take as an argument, so
 * setPermissionDefinitions has to run before it.
 */
#include <gtest/gtest.h>

#include "service/staff/permission_definitions.h"
#include "service/staff/permission_service.h"

namespace pos::service {
namespace {

TEST(PermissionResolutionTest, PrecedenceTable) {
  // ghost.key has a default but no definition, so the last row proves that neither that default
  // nor a staff allow can grant it.
  setPermissionDefinitions({{"orders.read", "Orders", "", ""}, {"orders.refund", "Orders", "", ""}},
                           {{"cashier", {{"orders.read", "allow"}, {"orders.refund", "deny"}, {"ghost.key", "allow"}}}});
  using Rows = std::map<std::string, std::string>;
  struct Case {
    const char* key;
    Rows role, staff;
    const char* effect;
    const char* source;
  } cases[] = {
      {"orders.read", {}, {}, "allow", "role"},                                      // cloud default
      {"orders.read", {{"orders.read", "deny"}}, {}, "deny", "role"},                // role row beats default
      {"orders.read", {{"orders.read", "deny"}}, {{"orders.read", "allow"}}, "allow", "staff"},  // override beats role
      {"orders.refund", {{"orders.refund", "allow"}}, {{"orders.refund", "deny"}}, "deny", "staff"},
      {"orders.read", {}, {{"orders.read", "inherit"}}, "allow", "role"},            // inherit falls through
      {"ghost.key", {}, {{"ghost.key", "allow"}}, "deny", "default"},               // not in the catalogue
  };
  for (const auto& c : cases) {
    auto e = resolveEffect(c.key, "cashier", c.role, c.staff);
    EXPECT_EQ(e.Effect, c.effect) << c.key;
    EXPECT_EQ(e.Source, c.source) << c.key;
  }
  // No defaults are set for waiter, so even a defined key ends in deny.
  auto none = resolveEffect("orders.read", "waiter", {}, {});
  EXPECT_EQ(none.Effect, "deny");
  EXPECT_EQ(none.Source, "default");
  // Empties the shared definitions, so it must follow the last resolveEffect call.
  setPermissionDefinitions({}, {});
  EXPECT_FALSE(isKnownPermission("orders.read"));
}

}  // namespace
}  // namespace pos::service
