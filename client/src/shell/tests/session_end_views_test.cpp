// A member's dialogs leave with their session. The till's own window over the
// real server holding the demo shop: the owner signs in and leaves a dialog
// open, the server ends the owner's session (as a sign-out elsewhere or a
// manager's revocation does), the till notices, and the manager, whose shift
// is open on the server, signs in next. Nothing of the owner's is on screen or
// answers the manager's presses, and the manager's sale is stored in the
// manager's shift.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "app_window.h"
#include "posapi/app_user_db.h"
#include "qml_scene.h"
#include "seen.h"
#include "services/auth_repository.h"
#include "services/session_controller.h"
#include "services/ui_service.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace session_end_views {

SupervisorConfig demoShopConfig(int port, const QString& appData) {
  SupervisorConfig c = testSupervisorConfig(port, appData, QStringLiteral(RAVELTO_CLIENT_ASSETS));
  c.importDemoShop = true;
  return c;
}

// One JSON request to the shop's server, as another terminal sends it: the
// status and the answer's `data` (or the whole answer when it has none).
HttpAnswer send(int port, const QByteArray& method, const QString& path, const QJsonObject& body,
                const QString& bearer = {}) {
  QNetworkAccessManager nam;
  nam.setProxy(QNetworkProxy::NoProxy);
  QNetworkRequest req(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)));
  req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  if (!bearer.isEmpty()) req.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
  req.setTransferTimeout(20000);
  QNetworkReply* r = nam.sendCustomRequest(req, method, QJsonDocument(body).toJson(QJsonDocument::Compact));
  spinUntil([r] { return r->isFinished(); }, 30000);
  HttpAnswer a;
  a.status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QJsonObject answer = QJsonDocument::fromJson(r->readAll()).object();
  a.body = answer.value("data").isObject() ? answer.value("data").toObject() : answer;
  r->abort();
  delete r;
  return a;
}

class App : public AppWindow {
 public:
  App(int port, const QString& appData) : AppWindow(demoShopConfig(port, appData)) {}
  QQuickItem* item(const QString& name) const { return findItem(window->contentItem(), name); }
  bool visible(const QString& name) const {
    QQuickItem* i = item(name);
    return i && i->isVisible();
  }
  bool waitVisible(const QString& name, int ms = 60000) const {
    return spinUntil([&] { return visible(name); }, ms);
  }
  void click(const QString& name) const { clickItem(item(name)); }
  void clickItem(QQuickItem* i) const {
    ASSERT_TRUE(i);
    const QPointF c = i->mapToScene(QPointF(i->width() / 2, i->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, c.toPoint());
    spinFor(450);  // past the double-click interval, so the next click is a click of its own
  }
  void type(const QString& text) const {
    for (QChar ch : text) QTest::keyClick(window, ch.toLatin1());
  }
  // The first shown item whose name starts with `prefix`, in the till's layout.
  QQuickItem* firstShown(QQuickItem* root, const QString& prefix) const {
    if (!root || !root->isVisible()) return nullptr;
    if (root->objectName().startsWith(prefix) && root->width() > 0) return root;
    for (QQuickItem* child : root->childItems())
      if (QQuickItem* hit = firstShown(child, prefix)) return hit;
    return nullptr;
  }
  QString pill() const {
    QQuickItem* text = item("shiftPillText");
    return text ? text->property("text").toString() : QString();
  }
  QStringList dialogs() const { return services->ui().dialogComponents(); }
};

void signIn(const App& app, const char* staffId, const char* pin) {
  ASSERT_TRUE(app.waitVisible("loginPage"));
  ASSERT_TRUE(spinUntil([&] { return app.item(QStringLiteral("login-staff-") + staffId) != nullptr; }, 60000));
  app.click(QStringLiteral("login-staff-") + staffId);
  for (int i = 0; i < 4; ++i) app.click(QStringLiteral("pinKey-") + QChar(pin[i]));
  app.click("signInButton");
  ASSERT_TRUE(app.waitVisible("indexPage"));
}

// Puts the till's first product on the bill and opens the checkout.
void openCheckout(const App& app) {
  QQuickItem* product = nullptr;
  ASSERT_TRUE(spinUntil([&] { return (product = app.firstShown(app.window->contentItem(), "classic-product-")); }, 60000));
  app.clickItem(product);
  ASSERT_TRUE(spinUntil([&] { return app.item("classic-name-0") != nullptr; }, 20000)) << app.dialogs().join(",").toStdString();
  app.click("classicCheckout");
  ASSERT_TRUE(app.waitVisible("checkoutComplete"));
  ASSERT_TRUE(spinUntil([&] { return app.item("checkoutTotalDue")->property("text").toString() != "\u2014"; }, 20000));
}

enum class LeftOpen { OpenShiftPrompt, Checkout };

struct Case {
  const char* name;
  LeftOpen leftOpen;
  QString leftItem;  // an item of the dialog the owner leaves open
};

class SessionEnd : public ::testing::TestWithParam<Case> {};

TEST_P(SessionEnd, WhatTheLastMemberLeftOpenIsGoneAndTheNextMembersShiftTakesTheSale) {
  const Case& c = GetParam();
  TempAppData data;
  const int port = freePort();
  useServerPort(port);
  AppUserDB::clear();
  App app(port, data.path());
  ASSERT_TRUE(app.window);
  ASSERT_TRUE(app.waitVisible("loginPage"));

  // The manager's shift is open on the server, opened at another terminal.
  const HttpAnswer manager = send(port, "POST", "/v1/auth/login", {{"staffId", "staff-manager"}, {"pin", "2222"}});
  ASSERT_EQ(manager.status, 200);
  const QString managerToken = manager.body.value("accessToken").toString();
  const HttpAnswer opened = send(port, "POST", "/v1/shifts/open",
                                 {{"staffId", "staff-manager"}, {"deviceId", "front-terminal"}, {"openingCash", 5000}},
                                 managerToken);
  ASSERT_TRUE(opened.status == 200 || opened.status == 201) << opened.status;
  const QString managerShift = opened.body.value("id").toString();
  ASSERT_FALSE(managerShift.isEmpty());

  // The owner, with no shift, gets the Open Shift prompt; for a checkout the
  // owner opens a shift and rings a sale up.
  ASSERT_NO_FATAL_FAILURE(signIn(app, "staff-owner", "1111"));
  ASSERT_TRUE(app.waitVisible("openingCashField"));
  if (c.leftOpen == LeftOpen::Checkout) {
    app.click("openingCashField");
    app.type("100");
    app.click("openShiftButton");
    ASSERT_TRUE(spinUntil([&] { return app.pill() == "Shift open"; }, 20000));
    ASSERT_NO_FATAL_FAILURE(openCheckout(app));
  }
  ASSERT_TRUE(app.visible(c.leftItem));

  // The server ends the owner's session; the till notices on its own and goes
  // back to the sign-in page, with nothing of the owner's over it.
  const AuthSession owner = *app.services->auth().currentSession();
  ASSERT_EQ(send(port, "POST", "/v1/auth/logout", {{"refreshToken", owner.refreshToken}}, owner.accessToken).status, 200);
  ASSERT_TRUE(spinUntil([&] { return !app.session->isLoggedIn(); }, 60000));
  ASSERT_TRUE(app.waitVisible("loginPage"));
  EXPECT_TRUE(spinUntil([&] { return app.dialogs().isEmpty(); }, 5000)) << app.dialogs().join(",").toStdString();
  EXPECT_FALSE(app.visible(c.leftItem));
  EXPECT_TRUE(seen::becomesSeen([&] { return app.item("signInButton"); }));
  spinFor(300);
  saveScreenshot(app.window, QStringLiteral("session_end_%1.png").arg(c.name));

  // The manager signs in: the only prompt is the manager's own, to resume the open shift.
  ASSERT_NO_FATAL_FAILURE(signIn(app, "staff-manager", "2222"));
  ASSERT_TRUE(app.waitVisible("resumeShiftButton"));
  EXPECT_EQ(app.dialogs(), QStringList{"ResumeShiftDialog"});
  EXPECT_FALSE(app.visible("openingCashField"));
  app.click("resumeShiftButton");
  ASSERT_TRUE(spinUntil([&] { return app.dialogs().isEmpty(); }, 20000)) << app.dialogs().join(",").toStdString();
  EXPECT_TRUE(spinUntil([&] { return app.pill() == "Shift open"; }, 20000)) << app.pill().toStdString();

  // The manager's sale is stored, in the manager's shift.
  ASSERT_NO_FATAL_FAILURE(openCheckout(app));
  app.click("amount-received-full");
  app.click("checkoutComplete");
  ASSERT_TRUE(spinUntil([&] { return app.services->ui().toastMessage().startsWith("Checkout completed."); }, 30000))
      << app.services->ui().toastMessage().toStdString();
  EXPECT_EQ(app.pill(), "Shift open");
  const HttpAnswer shift = httpGet(port, "/v1/shifts/" + managerShift, managerToken);
  ASSERT_EQ(shift.status, 200);
  EXPECT_GT(shift.body.value("data").toObject().value("totalSales").toInteger(), 0)
      << QJsonDocument(shift.body).toJson().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    LeftOpen, SessionEnd,
    ::testing::Values(Case{"open_shift_prompt", LeftOpen::OpenShiftPrompt, "openingCashField"},
                      Case{"checkout", LeftOpen::Checkout, "checkoutComplete"}),
    [](const ::testing::TestParamInfo<Case>& info) {
      return info.param.leftOpen == LeftOpen::OpenShiftPrompt ? std::string("OpenShiftPrompt") : std::string("Checkout");
    });

}  // namespace session_end_views
