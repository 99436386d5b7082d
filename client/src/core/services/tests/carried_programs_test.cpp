// The programs the client carries: stripped of debug information, and put in
// place by a copy in pieces that never holds a whole program in memory.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include "services/server_executable.h"

using namespace rv;

namespace {

// Section names of a 64-bit little-endian ELF file; empty when it is not one.
QStringList elfSectionNames(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  auto at = [&](qint64 offset, int size) {
    f.seek(offset);
    const QByteArray b = f.read(size);
    quint64 v = 0;
    for (int i = b.size() - 1; i >= 0; --i) v = (v << 8) | quint8(b[i]);
    return v;
  };
  if (f.read(5) != QByteArray("\x7f" "ELF\x02", 5)) return {};
  const quint64 shoff = at(0x28, 8);
  const quint64 shentsize = at(0x3A, 2), shnum = at(0x3C, 2), shstrndx = at(0x3E, 2);
  const quint64 strtabOffset = at(qint64(shoff + shstrndx * shentsize + 0x18), 8);
  QStringList names;
  for (quint64 i = 0; i < shnum; ++i) {
    const quint64 nameOffset = at(qint64(shoff + i * shentsize), 4);
    f.seek(qint64(strtabOffset + nameOffset));
    names << QString::fromLatin1(f.read(64).split('\0').value(0));
  }
  return names;
}

TEST(CarriedPrograms, AreStrippedOfDebugInformation) {
  for (const char* name : {"ravelto-pos-server", "ravelto-pos-setup"}) {
    SCOPED_TRACE(name);
    const QStringList sections = elfSectionNames(QStringLiteral(RAVELTO_CLIENT_ASSETS "/bin/") + name);
    ASSERT_TRUE(sections.contains(".text"));
    EXPECT_FALSE(sections.contains(".debug_info"));
    EXPECT_FALSE(sections.contains(".debug_line"));
  }
  // Where the build's own server carries debug information (any build with -g, and the
  // sanitized one), the copies above show that it was stripped, not that it was never there.
  const QStringList own = elfSectionNames(QStringLiteral(RAVELTO_SERVER_BIN));
  ASSERT_TRUE(own.contains(".text"));
}

long peakResidentKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

TEST(CarriedPrograms, AreCopiedInPiecesNotReadWhole) {
  QTemporaryDir dir;
  const QString from = dir.filePath("big"), to = dir.filePath("copy");
  constexpr qint64 kSize = 96LL << 20;
  {
    QFile f(from);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(kSize));
    f.seek(kSize - 4);
    f.write("tail");
  }
  const long before = peakResidentKb();
  copyFileDurably(from, to, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  const long grown = peakResidentKb() - before;
  EXPECT_LT(grown, 16 * 1024) << "peak memory grew by " << grown << " KiB";
  QFile copy(to);
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.size(), kSize);
  copy.seek(kSize - 4);
  EXPECT_EQ(copy.read(4), "tail");
  EXPECT_FALSE(QFile::exists(to + ".part"));
}

}  // namespace
