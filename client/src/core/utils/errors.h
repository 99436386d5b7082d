#pragma once
// The client's own failure types. Each carries one user-facing message; the
// start screen and the toasts show that message as it is.
#include <QString>

#include <exception>
#include <string>

namespace rv {

class ClientError : public std::exception {
 public:
  explicit ClientError(QString message) : message_(std::move(message)), utf8_(message_.toStdString()) {}
  const QString& message() const { return message_; }
  const char* what() const noexcept override { return utf8_.c_str(); }
  // How the failure reads as text on the start screen.
  virtual QString text() const { return message_; }

 private:
  QString message_;
  std::string utf8_;
};

// A plain failure of the client's own steps; its text form is "Exception: " + message.
class GeneralError : public ClientError {
 public:
  using ClientError::ClientError;
  QString text() const override { return QStringLiteral("Exception: ") + message(); }
};

// Sign-in and session failures.
class AuthException : public ClientError {
 public:
  using ClientError::ClientError;
};

// An authentication call answered with a status outside 200..299.
class AuthRequestException : public AuthException {
 public:
  AuthRequestException(QString message, int statusCode) : AuthException(std::move(message)), statusCode_(statusCode) {}
  int statusCode() const { return statusCode_; }

 private:
  int statusCode_;
};

class StaffApiException : public ClientError {
 public:
  using ClientError::ClientError;
};

// The local server could not be put in place, started or reached in time.
class ServerStartException : public ClientError {
 public:
  using ClientError::ClientError;
};

// The text that a failure shows: the message of the client's own types,
// else the standard text of the exception.
QString failureText(const std::exception_ptr& e);

}  // namespace rv
