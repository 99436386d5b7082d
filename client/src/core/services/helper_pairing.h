#pragma once
// The pairing link a helper phone scans (as a QR code) to pair with this
// terminal: ravelto-helper://pair?v=1&code=...&expiresAt=...&address=...
// Only https origins on the shop's network go into it (never loopback: the
// phone cannot reach the till's own loopback), at most eight of them.
#include <QJsonObject>
#include <QString>

#include <optional>

namespace rv {

// The link, or none when the code, the expiry or every address is unusable.
std::optional<QString> helperPairingQr(const QString& fallbackOrigin, const QJsonObject& pairing);

}  // namespace rv
