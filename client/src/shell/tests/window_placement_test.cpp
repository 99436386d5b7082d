// Where the main window opens: maximised on a screen with room to spare, else
// its usual size fitted to the screen; after the first time as it was left,
// fitted to the screen it opens on. What is left is kept in the main box.
#include <gtest/gtest.h>

#include "db/main_db.h"
#include "shell/window_placement.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace rv {
void PrintTo(const WindowPlace& p, std::ostream* os) {
  *os << p.size.width() << "x" << p.size.height() << (p.maximized ? " maximized" : " windowed");
}
}  // namespace rv

TEST(WindowPlacement, TheFirstOpeningAndEveryLaterOneAsThePersonLeftIt) {
  const struct {
    const char* name;
    QSize available;
    std::optional<WindowPlace> kept;
    WindowPlace expected;
  } cases[] = {
      {"a large screen, the first time", {1920, 1040}, std::nullopt, {{1280, 800}, true}},
      {"a 1366x768 screen less its panel", {1366, 728}, std::nullopt, {{1280, 728}, false}},
      {"a screen just the usual size", {1280, 800}, std::nullopt, {{1280, 800}, false}},
      {"sized by a person", {1920, 1040}, WindowPlace{{1400, 900}, false}, {{1400, 900}, false}},
      {"left maximised", {1920, 1040}, WindowPlace{{1400, 900}, true}, {{1400, 900}, true}},
      {"kept on a larger screen than this one", {1366, 728}, WindowPlace{{1800, 1000}, false}, {{1366, 728}, false}},
      {"kept smaller than the window may be", {1920, 1040}, WindowPlace{{900, 500}, false}, {{1200, 700}, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(WindowPlacement::place(c.available, c.kept), c.expected) << c.name;
}

TEST(WindowPlacement, WhatIsLeftIsKeptForTheNextStart) {
  TempAppData data;
  EXPECT_FALSE(WindowPlacement::kept());
  {
    WindowPlacement window;
    window.setAvailable({1920, 1040});
    EXPECT_TRUE(window.maximized());
    // Maximised and never sized: the next start still knows the size it would take.
    window.remember(true);
    EXPECT_EQ(WindowPlacement::kept(), (WindowPlace{{1280, 800}, true}));
    window.noteNormalSize(1500, 950);
    window.remember(false);
  }
  EXPECT_EQ(WindowPlacement::kept(), (WindowPlace{{1500, 950}, false}));
  WindowPlacement next;
  next.setAvailable({1920, 1040});
  EXPECT_FALSE(next.maximized());
  EXPECT_EQ(QSize(next.width(), next.height()), QSize(1500, 950));
}
