// The update check of this Linux build reads the feed's Linux entry and takes
// only a Linux installer name from it, never the Windows installer.
#include <gtest/gtest.h>

#include <QJsonObject>

#include "services/desktop_update_service.h"

using namespace rv;

namespace update_platform_cases {

QJsonObject entry(const QString& file) {
  return {{"version", "1.5.0"}, {"buildNumber", 8}, {"file", file}, {"sha256", QString(64, u'a')},
          {"signature", QString::fromLatin1(QByteArray(64, 'x').toBase64())}};
}

TEST(UpdatePlatform, TheProductReadsTheLinuxEntry) {
  EXPECT_EQ(DesktopUpdateService::productConfig().platform, "linux");
  EXPECT_TRUE(DesktopRelease::fromEntry(entry("Ravelto-Linux-1.5.0.8.AppImage"), "linux"));
  EXPECT_FALSE(DesktopRelease::fromEntry(entry("Ravelto-Windows-1.5.0.8.exe"), "linux"));
  EXPECT_TRUE(DesktopRelease::fromEntry(entry("Ravelto-Windows-1.5.0.8.exe"), "windows"));
}

}  // namespace update_platform_cases
