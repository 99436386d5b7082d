// The logo cache: names from a hash of the address, nothing but whole
// downloads served, a second call answered from the disk.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>

#include "fake_http_server.h"
#include "printing/download_service.h"
#include "test_support.h"
#include "utils/debug_log.h"

namespace rv {
namespace {

using test::await;

// The server answers one path and counts requests, so the count of 1 after two downloads shows
// that the second made no request.
TEST(DownloadService, DownloadsOnceAndServesTheCachedFile) {
  test::TempAppData data;
  test::FakeHttpServer server([](const test::FakeRequest& r) {
    if (r.path() == "/logo/shop.PNG") return test::FakeResponse{200, "PNGDATA", "image/png", 0};
    return test::FakeResponse{404, "{}", "application/json", 0};
  });
  const QString url = server.base() + "/logo/shop.PNG";
  const auto path = await(DownloadService::downloadFile(url));
  ASSERT_TRUE(path);
  EXPECT_EQ(QFileInfo(*path).dir().path(), DownloadService::folder());
  // The address ends in ".PNG": the extension is kept in lower case, while the rest of the name
  // does not come from the address.
  EXPECT_TRUE(path->endsWith(".png"));
  EXPECT_FALSE(path->contains("shop"));
  EXPECT_EQ(await(DownloadService::downloadFile(url)), path);
  EXPECT_EQ(server.count("/logo/shop.PNG"), 1);
  EXPECT_EQ(await(DownloadService::getDownloadedFile(url)), path);

  struct Case {
    QString url;
    const char* log;
  };
  // The last address ends in ".png" and is still refused, so an image extension alone is not
  // enough.
  for (const Case& c : {Case{server.base() + "/logo/missing.png", "Failed to download image: 404"},
                        Case{server.base() + "/logo/../../etc/passwd", "Error downloading image: not an image address"},
                        Case{"file:///etc/hosts.png", "Error downloading image: not an image address"}}) {
    // Cleared for each case, because two of them expect the same message and an earlier one would
    // satisfy the check.
    DebugLog::clear();
    EXPECT_FALSE(await(DownloadService::downloadFile(c.url))) << c.url.toStdString();
    EXPECT_TRUE(DebugLog::contains(c.log)) << c.url.toStdString();
  }
  DebugLog::clear();
  EXPECT_FALSE(await(DownloadService::getDownloadedFile("a.pn")));
  EXPECT_FALSE(DebugLog::contains("File not found"));  // a short name never reaches the disk
}

TEST(DownloadService, PartialDownloadIsNeverServed) {
  test::TempAppData data;
  // Announces 1000 bytes, sends 10 and hangs up.
  QTcpServer server;
  // Port 0 lets the system pick a free port, which serverPort() reports below.
  server.listen(QHostAddress::LocalHost, 0);
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    QTcpSocket* s = server.nextPendingConnection();
    QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
      s->readAll();
      s->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 1000\r\n\r\n0123456789");
      s->flush();
      // Closes only after the pending bytes are written, so the client gets the ten bytes and then
      // the early end.
      s->disconnectFromHost();
    });
  });
  const QString url = QStringLiteral("http://127.0.0.1:%1/logo.png").arg(server.serverPort());
  EXPECT_FALSE(await(DownloadService::downloadFile(url)));
  EXPECT_FALSE(DownloadService::cachedFile(url));
  // Hidden files are listed too, so a partial file left under a dot name also fails the test.
  EXPECT_TRUE(QDir(DownloadService::folder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

}  // namespace
}  // namespace rv
