#pragma once
// Where the client finds its server, its data folder and its optional outside
// addresses. Product defaults: port 3171 on 127.0.0.1, the per-user
// application-support folder, no crash-report or file-store address.
//
// Environment overrides (tests, benchmarks, support):
//   RAVELTO_SERVER_PORT     port of the local server
//   RAVELTO_APPDATA_DIR     application-support folder
//   RAVELTO_ASSETS_DIR      folder holding bin/ravelto-pos-server (default: assets beside the program)
//   RAVELTO_CRASH_REPORT_URL  where crash reports go (empty: none are sent)
//   RAVELTO_FILE_STORE_URL  base address of the shop's file store (empty: no logo download)
//   RAVELTO_DEMO_SHOP       "1": import the demo shop into a server folder without an account
#include <QString>

namespace rv {

class ClientSettings {
 public:
  static constexpr int kDefaultPort = 3171;
  static int serverPort();
  static QString serverHost() { return QStringLiteral("127.0.0.1"); }
  static QString apiRoot();    // http://127.0.0.1:<port>/v1
  static QString healthUrl();  // http://127.0.0.1:<port>/health
  static QString appDataDir();
  static QString boxFolder();  // <appdata>/boxes
  static QString assetsDir();
  static QString crashReportUrl();
  static QString fileStoreBaseUrl();
  // The desktop update feed (https) and the Ed25519 public key (Base64 of 32
  // bytes) its releases are signed with; both empty by default: no updates.
  static QString updateFeedUrl();
  static QString updatePublicKey();
  // Exactly "1" asks for the demo shop; anything else (the product) never imports it.
  static bool demoShopRequested();
};

}  // namespace rv
