/*
 * Turns a captured exception into text by rethrowing it; ClientError is caught before its base
 * std::exception so that text() is used.
 */
#include "utils/errors.h"

namespace rv {

QString failureText(const std::exception_ptr& e) {
  try {
    // The pointer must not be null.
    std::rethrow_exception(e);
  } catch (const ClientError& c) {
    return c.text();
  } catch (const std::exception& x) {
    return QString::fromUtf8(x.what());
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
}

}  // namespace rv
