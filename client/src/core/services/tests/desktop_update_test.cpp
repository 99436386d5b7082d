// Desktop updates against a fake feed on loopback, signed with a key pair made in the test.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "fake_http_server.h"
#include "services/desktop_update_service.h"
#include "test_support.h"
#include "update_feed.h"

using namespace rv;
using namespace rv::test;

namespace {

// Runs DesktopUpdateService against a feed on loopback: the service checks the offered release,
// keeps the installer and a marker in its updates folder, and hands the file to a launch callback.
// The rig supplies a temporary folder, a fixed installed version of 1.4.0 build 7, and a callback
// that only records the path, so no installer runs. A test awaits checkForUpdates before it reads
// ready or opens the download. Only the folder carries state from one service to the next, which
// the restart test relies on.
struct UpdaterRig {
  QTemporaryDir dir;
  QStringList launched;
  std::unique_ptr<DesktopUpdateService> service;
  UpdaterRig(const QString& base, const QByteArray& publicKey, bool loopback = true) {
    DesktopUpdateService::Config c;
    c.feedBaseUrl = base;
    c.publicKeyBase64 = QString::fromLatin1(publicKey.toBase64());
    c.updatesDir = dir.filePath("updates");
    c.installed = [] { return InstalledDesktopVersion{"1.4.0", 7}; };
    // The callback keeps a pointer to the rig, so the rig has to stay where it was constructed for
    // as long as the service may launch something.
    c.launch = [this](const QString& f) {
      launched << f;
      return true;
    };
    // The fake feed speaks plain HTTP; with this false the service reports the same address as not
    // configured.
    c.allowPlainLoopback = loopback;
    service = std::make_unique<DesktopUpdateService>(c);
  }
};

}  // namespace

TEST(DesktopUpdates, OnlySignedReleasesFromAConfiguredAddressAreTaken) {
  const SigningKeys publisher, stranger;
  // insert replaces the digest but leaves the signature made over the old one, so the entry still
  // has all its fields and only verification can refuse it.
  QJsonObject altered = signedEntry(publisher);
  altered.insert("sha256", QString(64, 'a'));
  QJsonObject unsigned_ = signedEntry(publisher);
  unsigned_.remove("signature");
  QJsonObject shortSignature = signedEntry(publisher);
  shortSignature.insert("signature", QString::fromLatin1(QByteArray(32, 'x').toBase64()));
  // Both entries are signed by the right publisher. Putting the first one's signature on 1.5.1
  // shows that a signature counts only for the release it was made for.
  QJsonObject otherVersion = signedEntry(publisher, "1.5.1");
  otherVersion.insert("signature", signedEntry(publisher).value("signature"));

  struct Case {
    const char* name;
    QJsonObject windows;
    bool ready;
  };
  const std::vector<Case> cases = {
      {"signed by the publisher", signedEntry(publisher), true},
      {"signed by another key", signedEntry(stranger), false},
      {"digest changed after signing", altered, false},
      {"no signature", unsigned_, false},
      {"signature of the wrong size", shortSignature, false},
      {"signature of another release", otherVersion, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new feed and folder; otherwise the installer and the download count of the
    // accepted case would show up in the refused ones.
    UpdateFeed feed;
    feed.windows = c.windows;
    UpdaterRig u(feed.server.base(), publisher.publicKey);
    await(u.service->checkForUpdates());
    EXPECT_EQ(u.service->ready(), c.ready);
    EXPECT_TRUE(u.service->hasChecked());
    if (c.ready) {
      EXPECT_TRUE(u.service->checkError().isEmpty());
      EXPECT_TRUE(QFile::exists(u.dir.filePath("updates/Ravelto-Windows-1.5.0.8.exe")));
      EXPECT_TRUE(QFile::exists(u.dir.filePath("updates/ready.json")));
    } else {
      EXPECT_EQ(u.service->checkError(), DesktopUpdateService::kCheckFailed);
      EXPECT_EQ(feed.server.count("/releases/Ravelto-Windows-1.5.0.8.exe"), 0) << "nothing unsigned is downloaded";
    }
  }
}

TEST(DesktopUpdates, NotConfiguredContactsNothing) {
  const SigningKeys publisher;
  UpdateFeed feed;
  feed.windows = signedEntry(publisher);
  struct Case {
    const char* name;
    QString base;
    QByteArray key;
    bool loopback;
  };
  // Each row spoils one setting and keeps the others usable, so that setting alone has to lead to
  // kNotConfigured.
  for (const Case& c : std::vector<Case>{{"no address", "", publisher.publicKey, true},
                                         {"no key", feed.server.base(), {}, true},
                                         {"key of the wrong size", feed.server.base(), QByteArray(16, 'k'), true},
                                         {"plain http", feed.server.base(), publisher.publicKey, false}}) {
    SCOPED_TRACE(c.name);
    UpdaterRig u(c.base, c.key, c.loopback);
    await(u.service->checkForUpdates());
    EXPECT_EQ(u.service->checkError(), DesktopUpdateService::kNotConfigured);
    EXPECT_FALSE(u.service->ready());
  }
  EXPECT_TRUE(feed.server.requests().isEmpty());
}

TEST(DesktopUpdates, ReadyUpdateSurvivesARestartAndIsCheckedBeforeItOpens) {
  const SigningKeys publisher;
  UpdateFeed feed;
  feed.windows = signedEntry(publisher);
  UpdaterRig u(feed.server.base(), publisher.publicKey);
  await(u.service->checkForUpdates());
  ASSERT_TRUE(u.service->ready());
  EXPECT_TRUE(await(u.service->openDownloadedUpdate()));
  EXPECT_EQ(u.launched, QStringList{u.dir.filePath("updates/Ravelto-Windows-1.5.0.8.exe")});

  // A second service over the same folder picks the verified installer up before the feed answers, without downloading again.
  DesktopUpdateService::Config c;
  c.feedBaseUrl = feed.server.base();
  c.publicKeyBase64 = QString::fromLatin1(publisher.publicKey.toBase64());
  c.updatesDir = u.dir.filePath("updates");
  c.installed = [] { return InstalledDesktopVersion{"1.4.0", 7}; };
  c.allowPlainLoopback = true;
  QStringList launched;
  c.launch = [&](const QString& f) {
    launched << f;
    return true;
  };
  DesktopUpdateService again(c);
  await(again.checkForUpdates());
  EXPECT_TRUE(again.ready());
  // One download in total, made by the first service; a second would mean the stored installer was
  // not reused.
  EXPECT_EQ(feed.server.count("/releases/Ravelto-Windows-1.5.0.8.exe"), 1);

  // Changed after it was verified: refused right before opening.
  QFile f(u.dir.filePath("updates/Ravelto-Windows-1.5.0.8.exe"));
  // Appending changes the content while the file name stays the same, so a check that the file
  // merely exists would let it through.
  ASSERT_TRUE(f.open(QIODevice::Append));
  f.write("tampered");
  f.close();
  EXPECT_FALSE(await(again.openDownloadedUpdate()));
  EXPECT_TRUE(launched.isEmpty());
  EXPECT_EQ(again.openError(), DesktopUpdateService::kOpenFailed);
  EXPECT_FALSE(again.downloadedFile().has_value());

  // The same release as installed: nothing newer, marker and installers removed.
  feed.windows = signedEntry(publisher, "1.4.0", 7);
  DesktopUpdateService current(c);
  await(current.checkForUpdates());
  EXPECT_FALSE(current.ready());
  EXPECT_FALSE(QFile::exists(u.dir.filePath("updates/ready.json")));
  EXPECT_FALSE(QFile::exists(u.dir.filePath("updates/Ravelto-Windows-1.5.0.8.exe")));
}

// Version parts compare as numbers, and the build number decides only between equal versions. As
// text 1.9.9 would sort after 1.10.0, but 9 is below 10, so it is the older one; 1.10.0 build 1 is
// newer than 1.9.9 build 50 although its build number is lower.
TEST(DesktopUpdates, VersionComparison) {
  struct Case {
    QString release;
    qint64 build;
    QString installed;
    qint64 installedBuild;
    bool newer;
  };
  for (const Case& c : std::vector<Case>{{"1.4.0", 7, "1.4.0", 7, false},
                                         {"1.4.0", 8, "1.4.0", 7, true},
                                         {"1.9.9", 1, "1.10.0", 1, false},
                                         {"1.10.0", 1, "1.9.9", 50, true}}) {
    DesktopRelease r;
    r.version = c.release;
    r.buildNumber = c.build;
    EXPECT_EQ(r.isNewerThan({c.installed, c.installedBuild}), c.newer) << c.release.toStdString();
  }
  DesktopRelease r;
  r.version = "1.4.0";
  r.buildNumber = 1;
  // An installed version of two parts raises an error instead of being read as 1.4.0 and compared.
  EXPECT_THROW(r.isNewerThan({"1.4", 1}), std::runtime_error);
}
