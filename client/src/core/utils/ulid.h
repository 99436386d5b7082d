#pragma once
// ULIDs: 26 characters of Crockford Base32, a 48-bit millisecond time followed
// by 80 random bits, so identifiers made by the client sort by creation time.
#include <QString>

namespace rv {

// A new identifier (the client's `uuid`).
QString uuid();
// The same, for a given time in milliseconds since 1970 (tests).
QString ulidAt(qint64 msSinceEpoch);
// True when `s` is a canonical ULID (26 characters, Crockford alphabet, first <= '7').
bool isUlid(const QString& s);
// The time part of a ULID in milliseconds since 1970, or -1.
qint64 ulidTime(const QString& s);

}  // namespace rv
