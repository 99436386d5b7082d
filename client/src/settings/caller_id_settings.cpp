/*
 * Drives the settings for caller ID sources: listing phones and adapters, connecting new ones and
 * testing them with a real call. Server answers pass through callerIdData(), which returns the
 * data or throws a CallerIdFailure carrying a sentence for the user. The sources controller
 * reloads its list on a timer, and pauses that while its wizard or test dialog is open. The wizard
 * moves through type, name and connection as steps 1 to 3, and watches the pairing from a
 * one-second ticker. The test controller asks for the call history again and again until a
 * matching call turns up. Coroutines here check after a wait whether their dialog was closed
 * meanwhile.
 */
#include "settings/caller_id_settings.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QUrl>

#include "configs/client_settings.h"
#include "db/box_store.h"
#include "db/main_db.h"
#include "models/product.h"
#include "services/caller_id_watcher.h"
#include "services/helper_pairing.h"
#include "services/ui_service.h"
#include "utils/debug_log.h"

namespace rv {

namespace {

constexpr const char* kUnreachable = "Could not reach the POS.";

// A JSON string literal of `text`, quotes and escapes included.
QString jsonString(const QString& text) {
  // The text is wrapped in an array to let QJsonDocument do the escaping, then the two brackets
  // are cut off: a"b becomes ["a\"b"], 8 characters, of which the middle 6 are kept.
  const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// Missing, non-text and unreadable times all come out empty, so callers treat them alike.
std::optional<QDateTime> parseTime(const QJsonValue& v) {
  if (!v.isString()) return std::nullopt;
  QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
  if (!t.isValid()) return std::nullopt;
  return t;
}

// A value's text form: texts as they are, other values as JSON.
QString textForm(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  if (v.isDouble()) return QString::number(v.toDouble());
  if (v.isArray()) return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
  if (v.isObject()) return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
  return {};
}

// Built afresh for each use from the main box, so callers outside the box's own signal check
// DB::isOpen() first.
CallerIdPreferences preferences() { return CallerIdPreferences(DB::main(), [] { return configuredLicenseId(); }); }

QString originOf(const QString& endpoint) {
  const QUrl url(endpoint);
  if (!url.isValid() || url.host().isEmpty()) return {};
  QString host = url.host();
  // QUrl::host() returns an IPv6 host without its brackets; they are put back because a port could
  // not be told from the last group otherwise.
  if (host.contains(u':')) host = u'[' + host + u']';
  QString origin = url.scheme() + QStringLiteral("://") + host;
  // port() is -1 when the URL names no port, and the origin then carries none either.
  if (url.port() > 0) origin += u':' + QString::number(url.port());
  return origin;
}

}  // namespace

// Returns the data of a successful answer, which may be undefined; callers that need a list or an
// object check the shape themselves. An empty answer, a body that is no object and a refusal
// without an error text all end in the same unreachable sentence.
QJsonValue callerIdData(const Answer& answer) {
  if (answer && answer->isObject()) {
    const QJsonObject o = answer->toObject();
    // Only a JSON true counts as success; a text "true" or the number 1 goes on to the error
    // branch.
    if (o.value(u"success").toBool(false) && o.value(u"success").isBool()) return o.value(u"data");
    const QJsonValue message = o.value(u"error").toObject().value(u"message");
    if (message.isString()) throw CallerIdFailure(message.toString());
  }
  throw CallerIdFailure(QString::fromLatin1(kUnreachable));
}

bool callerIdSourceIsPhone(const QJsonObject& source) {
  // WhatsApp alerts make a source a phone whatever its device type says.
  return source.value(u"deviceType").toString() == u"android" || source.value(u"whatsappEnabled").toBool(false);
}

bool callerIdSourceOnline(const QJsonObject& source, const QDateTime& now) {
  const auto seen = parseTime(source.value(u"lastSeenAt"));
  if (!seen) return false;
  // A phone last seen 35 seconds ago is online, one seen 36 seconds ago is not.
  return seen->secsTo(now) < 36;  // a time ahead of ours counts as online too
}

bool callerIdSourceActive(const QJsonObject& source) {
  const QJsonValue revoked = source.value(u"revokedAt");
  // A missing field and a null both mean active; any other value, even an empty text, marks the
  // source as revoked.
  return revoked.isUndefined() || revoked.isNull();
}

QString callerIdEventsEndpoint() { return ClientSettings::apiRoot() + QStringLiteral("/caller-id/events"); }

// Builds the JSON by hand to keep the order endpoint, adapterId, token, since QJsonObject sorts
// its keys. The three values go in with a single arg() call, so a "%1" inside one of them is not
// replaced. Both layouts can be parsed again, which sourceId() relies on.
QString adapterConnectionText(const QJsonObject& credential, bool compact) {
  const QString endpoint = jsonString(callerIdEventsEndpoint());
  const QString adapterId = jsonString(credential.value(u"source").toObject().value(u"id").toString());
  const QString token = jsonString(credential.value(u"token").toString());
  if (compact)
    return QStringLiteral("{\"endpoint\":%1,\"adapterId\":%2,\"token\":%3}").arg(endpoint, adapterId, token);
  return QStringLiteral("{\n  \"endpoint\": %1,\n  \"adapterId\": %2,\n  \"token\": %3\n}").arg(endpoint, adapterId, token);
}

// ---- sources page ----

CallerIdSourcesController::CallerIdSourcesController(QObject* parent) : QObject(parent) {
  timer_.setInterval(kRefreshMs);
  connect(&timer_, &QTimer::timeout, this, &CallerIdSourcesController::tick);
  // The box reports changes under other keys as well; only the preferences' own key makes the page
  // read its switches again.
  if (DB::isOpen())
    prefsConnection_ = connect(&DB::main(), &Box::changed, this, [this](const QString& key) {
      if (key == preferences().key()) emit changed();
    });
}

void CallerIdSourcesController::setServices(AppServices* s) {
  if (services_ == s) return;
  services_ = s;
  emit changed();
  // The first load and the timer are started once, even if the services are set again later.
  // load() checks services_ itself, so a later null does not matter to the timer.
  if (services_ && !started_) {
    started_ = true;
    load(false).detach();
    timer_.start();
  }
}

void CallerIdSourcesController::setPageVisible(bool v) {
  if (pageVisible_ == v) return;
  pageVisible_ = v;
  emit changed();
}

void CallerIdSourcesController::tick() {
  // The timer keeps running while the page is hidden or a dialog is open; such ticks are simply
  // skipped.
  if (pageVisible_ && !dialogOpen_) load(true).detach();
}

Task<void> CallerIdSourcesController::load(bool silent) {
  // A load asked for while another is under way is dropped, not queued, even if it is the one that
  // would show the loading state.
  if (!services_ || inFlight_) co_return;
  inFlight_ = true;
  if (!silent) {
    loading_ = true;
    error_.clear();
    emit changed();
  }
  std::optional<QString> failure;
  try {
    const QJsonValue data = callerIdData(co_await services_->transport().get(QStringLiteral("caller-id/sources")));
    if (!data.isArray()) throw std::runtime_error("sources are not a list");
    QList<QJsonObject> sources;
    // Revoked sources count here too, in line with showAlerts(). Without a WhatsApp source no
    // messages are requested and the stored ones are replaced by an empty list.
    bool anyWhatsapp = false;
    for (const QJsonValue& v : data.toArray()) {
      if (!v.isObject()) continue;
      sources.append(v.toObject());
      if (v.toObject().value(u"whatsappEnabled").toBool(false)) anyWhatsapp = true;
    }
    QList<QJsonObject> messages;
    if (anyWhatsapp) {
      const QJsonValue m =
          callerIdData(co_await services_->transport().get(QStringLiteral("mobile-helper/messages?limit=25")));
      if (!m.isArray()) throw std::runtime_error("messages are not a list");
      for (const QJsonValue& v : m.toArray())
        if (v.isObject()) messages.append(v.toObject());
    }
    // Both lists are replaced only after every request has succeeded, so a failure leaves the
    // previous rows in place beside the error.
    sources_ = std::move(sources);
    messages_ = std::move(messages);
  } catch (const CallerIdFailure& f) {
    failure = f.message();
  } catch (const std::exception&) {
    failure = QStringLiteral("Could not load sources.");
  }
  // Silent loads set and clear the error as well; silence only concerns the loading state at the
  // start.
  error_ = failure.value_or(QString());
  inFlight_ = false;
  loading_ = false;
  emit changed();
}

// The rows shown by sources() come from this filtered list, and testCallTask() and manageTask()
// count their index in it, so the three must keep using the same filter and order.
QList<QJsonObject> CallerIdSourcesController::active() const {
  QList<QJsonObject> out;
  for (const QJsonObject& s : sources_)
    if (callerIdSourceActive(s)) out.append(s);
  return out;
}

QVariantList CallerIdSourcesController::sources() const {
  const QDateTime now = services_ ? services_->clock().now() : QDateTime::currentDateTime();
  QVariantList out;
  for (const QJsonObject& s : active()) {
    const bool phone = callerIdSourceIsPhone(s);
    // An adapter is not reported as online, since its last-seen time is not looked at.
    const bool online = phone && callerIdSourceOnline(s, now);
    QString status;
    if (phone) {
      // A time that is present but unreadable still counts as seen and gives "Offline"; a missing
      // or null one gives "Not connected".
      const bool seen = s.contains(u"lastSeenAt") && !s.value(u"lastSeenAt").isNull();
      status = QStringLiteral("Android phone \u00B7 ") +
               (online ? QStringLiteral("Online") : seen ? QStringLiteral("Offline") : QStringLiteral("Not connected"));
    } else {
      status = QStringLiteral("Adapter \u00B7 Calls enabled");
    }
    const bool whatsapp = s.value(u"whatsappEnabled").toBool(false);
    out.append(QVariantMap{{QStringLiteral("id"), s.value(u"id").toString()},
                           {QStringLiteral("name"), textForm(s.value(u"name"))},
                           {QStringLiteral("phone"), phone},
                           {QStringLiteral("online"), online},
                           {QStringLiteral("status"), status},
                           {QStringLiteral("badge"), whatsapp ? QStringLiteral("WhatsApp alerts") : QStringLiteral("Calls only")},
                           {QStringLiteral("whatsapp"), whatsapp}});
  }
  return out;
}

bool CallerIdSourcesController::hasActive() const { return !active().isEmpty(); }

QString CallerIdSourcesController::summary() const {
  const QList<QJsonObject> shown = active();
  const QDateTime now = services_ ? services_->clock().now() : QDateTime::currentDateTime();
  int phones = 0, online = 0;
  for (const QJsonObject& s : shown) {
    if (!callerIdSourceIsPhone(s)) continue;
    ++phones;
    if (callerIdSourceOnline(s, now)) ++online;
  }
  // Three phones with two seen lately give "2 of 3 online"; if one of the three is an adapter, the
  // text is "3 sources". An empty list gives "0 of 0 online".
  if (phones == shown.size()) return QStringLiteral("%1 of %2 online").arg(online).arg(shown.size());
  return QStringLiteral("%1 sources").arg(shown.size());
}

bool CallerIdSourcesController::showAlerts() const {
  // Goes through the whole list, revoked sources included, to match the condition under which
  // load() fetches messages.
  for (const QJsonObject& s : sources_)
    if (s.value(u"whatsappEnabled").toBool(false)) return true;
  return false;
}

QVariantList CallerIdSourcesController::messages() const {
  QVariantList out;
  for (const QJsonObject& m : messages_) {
    const QJsonValue sender = m.value(u"sender"), conversation = m.value(u"conversation");
    QString title;
    // Only a missing or null sender gives way to the conversation; an empty text is kept as the
    // title.
    if (!sender.isUndefined() && !sender.isNull()) title = textForm(sender);
    else if (!conversation.isUndefined() && !conversation.isNull()) title = textForm(conversation);
    else title = QStringLiteral("Unknown sender");
    out.append(QVariantMap{{QStringLiteral("title"), title}, {QStringLiteral("subtitle"), textForm(m.value(u"text"))}});
  }
  return out;
}

// With the database closed, automatic start reads as off and the ring sound as on.
bool CallerIdSourcesController::autoStartOnAnswer() const { return DB::isOpen() && preferences().autoStartOnAnswer(); }
bool CallerIdSourcesController::ringSound() const { return !DB::isOpen() || preferences().ringSound(); }

void CallerIdSourcesController::setPreference(const QString& key, bool value) {
  // The key comes from the caller as text, so anything but the two known preferences is ignored.
  if (!DB::isOpen() || (key != u"autoStartOnAnswer" && key != u"ringSound")) return;
  try {
    preferences().set(key, value);
  } catch (const std::exception& e) {
    DebugLog::write(QStringLiteral("settings: a call preference was not stored: ") + QString::fromUtf8(e.what()));
    if (services_)
      services_->ui().notify(NoticeKind::Error,
                             QStringLiteral("The setting could not be saved on this device. Try again."));
    // After a failed write the page has to read the preferences again, so that its switch goes
    // back to the stored value.
    emit changed();
  }
}

Task<void> CallerIdSourcesController::setupTask(QString type) {
  if (!services_ || loading_) co_return;
  CallerIdConnectionController::Inputs in;
  // An empty type opens the wizard at the type step, with android as the preset behind it; a given
  // type goes straight to the name step.
  in.setupType = type.isEmpty() ? QStringLiteral("android") : type;
  in.chooseType = type.isEmpty();
  auto* wizard = new CallerIdConnectionController(*services_, in, this);
  // The guard turns null if the wizard is destroyed while the dialog is open, and the clean-up
  // below is then skipped.
  QPointer<CallerIdConnectionController> guard(wizard);
  dialogOpen_ = true;
  Task<QVariant> shown = services_->ui().showDialog(QStringLiteral("CallerIdConnectionDialog"),
                                                    {{QStringLiteral("controller"), QVariant::fromValue<QObject*>(wizard)}});
  (void)co_await shown;
  if (guard) {
    // Closing first cancels an unused pairing code at once; the destructor calls closed() again,
    // which then does nothing.
    guard->closed();
    guard->deleteLater();
  }
  dialogOpen_ = false;
  // Reloads even after a dismissed dialog, because the source may already have been created by the
  // time the connection step was shown.
  co_await load(false);
}

Task<void> CallerIdSourcesController::testCallTask(int index) {
  const QList<QJsonObject> shown = active();
  if (!services_ || loading_ || index < 0 || index >= shown.size()) co_return;
  const QJsonObject source = shown[index];
  auto* test = new CallerIdTestCallController(*services_, source.value(u"id").toString(), textForm(source.value(u"name")),
                                              callerIdSourceIsPhone(source), this);
  // Same guard as in setupTask(). The list is not reloaded afterwards, since a test call changes
  // no source.
  QPointer<CallerIdTestCallController> guard(test);
  dialogOpen_ = true;
  Task<QVariant> dialog = services_->ui().showDialog(QStringLiteral("CallerIdTestCallDialog"),
                                                     {{QStringLiteral("controller"), QVariant::fromValue<QObject*>(test)}});
  (void)co_await dialog;
  if (guard) {
    guard->closed();
    guard->deleteLater();
  }
  dialogOpen_ = false;
}

Task<void> CallerIdSourcesController::manageTask(int index, QString action) {
  const QList<QJsonObject> shown = active();
  if (!services_ || loading_ || index < 0 || index >= shown.size()) co_return;
  if (action != u"delete" && action != u"replace") co_return;
  // Taken by value: the periodic refresh goes on during the confirmation and may replace the list,
  // after which the index could point at another source.
  const QJsonObject source = shown[index];
  const bool remove = action == u"delete";
  const QString verb = remove ? QStringLiteral("Delete") : QStringLiteral("Replace token");
  const QString name = textForm(source.value(u"name"));
  const QString text = remove ? QStringLiteral("This removes the source and stops its calls and messages. Pair it again to reconnect.")
                              : QStringLiteral("Pair the phone or update the adapter with the new credentials.");
  const QVariantMap question{{QStringLiteral("title"), verb + u' ' + name + u'?'},
                             {QStringLiteral("text"), text},
                             {QStringLiteral("noLabel"), QStringLiteral("Cancel")},
                             {QStringLiteral("yesLabel"), verb}};
  const QVariant answer = co_await services_->ui().showDialog(QStringLiteral("ConfirmDialog"), question);
  // A dismissed dialog yields an invalid QVariant, whose toBool() is false, so it counts as
  // Cancel.
  if (!answer.toBool()) co_return;
  loading_ = true;
  emit changed();
  const QString id = source.value(u"id").toString();
  std::optional<QString> failure;
  std::optional<QJsonObject> credential;
  try {
    if (remove) {
      const QString path = apiPath({QStringLiteral("caller-id"), QStringLiteral("sources"), id});
      // Called for its exception alone, so that a refused deletion is not taken for a done one.
      callerIdData(co_await services_->transport().del(path));
    } else {
      const QString path = apiPath({QStringLiteral("caller-id"), QStringLiteral("sources"), id, QStringLiteral("rotate")});
      const QJsonValue data = callerIdData(co_await services_->transport().post(path, QJsonObject()));
      if (!data.isObject()) throw std::runtime_error("credential is not an object");
      credential = data.toObject();
    }
  } catch (const CallerIdFailure& f) {
    failure = f.message();
  } catch (const std::exception&) {
    failure = QStringLiteral("Could not update this source.");
  }
  // Returns without reloading, because load() would clear the error text just set.
  if (failure) {
    loading_ = false;
    error_ = *failure;
    emit changed();
    co_return;
  }
  if (credential) {
    // Only a replaced token leads here. With no set-up type given, the wizard opens directly at
    // step 3 with the new credential, and the phone flag has to be passed because it cannot be
    // derived from the type.
    CallerIdConnectionController::Inputs in;
    in.adapterText = adapterConnectionText(*credential, true);
    if (credential->value(u"mobileConnection").isObject()) in.mobileConnection = credential->value(u"mobileConnection").toObject();
    if (credential->value(u"mobilePairing").isObject()) in.mobilePairing = credential->value(u"mobilePairing").toObject();
    in.phone = callerIdSourceIsPhone(source);
    auto* wizard = new CallerIdConnectionController(*services_, in, this);
    QPointer<CallerIdConnectionController> guard(wizard);
    dialogOpen_ = true;
    Task<QVariant> dialog = services_->ui().showDialog(
        QStringLiteral("CallerIdConnectionDialog"), {{QStringLiteral("controller"), QVariant::fromValue<QObject*>(wizard)}});
    (void)co_await dialog;
    if (guard) {
      guard->closed();
      guard->deleteLater();
    }
    dialogOpen_ = false;
  }
  // loading_ may still be set from above; load() clears it at its end. If this call is dropped
  // because a refresh is under way, that refresh clears it instead.
  co_await load(false);
}

// ---- set-up wizard ----

CallerIdConnectionController::CallerIdConnectionController(AppServices& services, Inputs inputs, QObject* parent)
    : QObject(parent),
      services_(services),
      setupType_(inputs.setupType),
      pairing_(inputs.mobilePairing),
      mobile_(inputs.mobileConnection),
      adapter_(inputs.adapterText) {
  // No set-up type means a credential already exists, so the wizard starts at the connection step.
  // Otherwise it starts at 1 to choose a type or at 2 when the type is given.
  if (!setupType_) step_ = 3;
  else step_ = inputs.chooseType ? 1 : 2;
  if (!inputs.chooseType && setupType_) selectedType_ = *setupType_;
  // Without an explicit flag the preset type decides; an empty type compares unequal to "android"
  // and gives false.
  phone_ = inputs.phone.value_or(setupType_ == QStringLiteral("android"));
  if (mobile_) origin_ = originOf(mobile_->value(u"endpoint").toString());
  ticker_.setInterval(1000);
  connect(&ticker_, &QTimer::timeout, this, &CallerIdConnectionController::tick);
  // Does nothing for a fresh set-up, as there is no pairing yet; grant() starts the ticker then.
  startTicker();
}

CallerIdConnectionController::~CallerIdConnectionController() { closed(); }

void CallerIdConnectionController::setName(const QString& n) {
  // Cut before the comparison, so typing past 100 characters changes nothing and emits nothing.
  const QString limited = n.left(100);
  if (name_ == limited) return;
  name_ = limited;
  emit changed();
}

void CallerIdConnectionController::setWhatsapp(bool on) {
  if (busy_ || whatsapp_ == on) return;
  whatsapp_ = on;
  emit changed();
}

QString CallerIdConnectionController::title() const {
  if (step_ == 1) return QStringLiteral("What are you connecting?");
  if (step_ == 2) return QStringLiteral("Name this source");
  return phone_ ? QStringLiteral("Connect your Android phone") : QStringLiteral("Connect your adapter");
}

bool CallerIdConnectionController::primaryEnabled() const {
  if (step_ == 1) return !selectedType_.isEmpty();
  if (step_ == 2) return !name_.trimmed().isEmpty() && !busy_;
  // An adapter can be finished at once, while a phone has to be paired first.
  return !phone_ || paired();
}

void CallerIdConnectionController::chooseType(const QString& type) {
  // The type is fixed once step 1 is left, because the name step and the request body depend on
  // phone_.
  if (step_ != 1 || (type != u"android" && type != u"adapter")) return;
  selectedType_ = type;
  phone_ = type == u"android";
  emit changed();
}

void CallerIdConnectionController::primary() {
  if (!primaryEnabled()) return;
  if (step_ == 1) {
    step_ = 2;
    emit changed();
  } else if (step_ == 2) {
    create();
  } else {
    emit finished();
  }
}

QString CallerIdConnectionController::sourceId() const {
  // An adapter has no mobile connection, so its id is read back from the JSON built by
  // adapterConnectionText(). Text that does not parse gives an empty id.
  if (mobile_ && mobile_->value(u"adapterId").isString()) return mobile_->value(u"adapterId").toString();
  const QJsonDocument doc = QJsonDocument::fromJson(adapter_.toUtf8());
  return doc.object().value(u"adapterId").toString();
}

QString CallerIdConnectionController::pairingPath() const {
  return apiPath({QStringLiteral("caller-id"), QStringLiteral("sources"), sourceId(), QStringLiteral("pairing"),
                  pairing_ ? pairing_->value(u"id").toString() : QString()});
}

bool CallerIdConnectionController::expired() const {
  // The server's word wins over the local clock. No pairing, or one without a readable time, also
  // counts as expired, so such a code is neither copied nor polled for.
  if (status_ == u"expired") return true;
  if (!pairing_) return true;
  const auto at = parseTime(pairing_->value(u"expiresAt"));
  return !at || *at < services_.clock().now();
}

int CallerIdConnectionController::remainingSeconds() const {
  if (!pairing_) return 0;
  const auto at = parseTime(pairing_->value(u"expiresAt"));
  if (!at) return 0;
  // The bounds keep a clock that differs from the server's from showing a negative time or more
  // than 5:00.
  return int(std::clamp<qint64>(services_.clock().now().secsTo(*at), 0, 300));
}

QString CallerIdConnectionController::expiryText() const {
  if (paired()) return QStringLiteral("Paired");
  if (expired()) return QStringLiteral("Code expired");
  const int left = remainingSeconds();
  // 95 seconds left read "1:35" and 65 read "1:05", the seconds being padded to two digits.
  return QStringLiteral("Expires in %1:%2").arg(left / 60).arg(left % 60, 2, 10, QChar(u'0'));
}

QString CallerIdConnectionController::code() const { return pairing_ ? pairing_->value(u"code").toString() : QString(); }

QStringList CallerIdConnectionController::codeGroups() const { return code().split(u'-', Qt::SkipEmptyParts); }

QString CallerIdConnectionController::pairingLink() const {
  if (!pairing_) return {};
  // Built from the current origin_ at each call, so choosing another address changes the link
  // without a new code.
  return helperPairingQr(origin_, *pairing_).value_or(QString());
}

void CallerIdConnectionController::setQrMode(bool on) {
  if (qrMode_ == on) return;
  qrMode_ = on;
  emit changed();
}

QVariantList CallerIdConnectionController::addresses() const {
  QVariantList out;
  if (!pairing_) return out;
  for (const QJsonValue& v : pairing_->value(u"addresses").toArray()) {
    const QJsonObject a = v.toObject();
    // Entries without an origin text are left out; chooseAddress() counts its index in this
    // shortened list, not in the server's.
    if (!a.value(u"origin").isString()) continue;
    out.append(QVariantMap{{QStringLiteral("label"), textForm(a.value(u"label"))},
                           {QStringLiteral("origin"), a.value(u"origin").toString()}});
  }
  return out;
}

void CallerIdConnectionController::chooseAddress(int index) {
  const QVariantList list = addresses();
  if (index < 0 || index >= list.size()) return;
  origin_ = list[index].toMap().value(QStringLiteral("origin")).toString();
  emit changed();
}

void CallerIdConnectionController::copyCode() {
  // An expired code is not copied, even if the button is still on screen.
  if (expired() || code().isEmpty()) return;
  if (QClipboard* c = QGuiApplication::clipboard()) c->setText(code());
  copied_ = true;
  emit changed();
}

void CallerIdConnectionController::copyDetails() {
  if (QClipboard* c = QGuiApplication::clipboard()) c->setText(adapter_);
  copied_ = true;
  emit changed();
}

void CallerIdConnectionController::grant(const QJsonObject& credential) {
  // Both are emptied first, so nothing of the previous phone pairing survives when the new
  // credential lacks one of them.
  mobile_.reset();
  pairing_.reset();
  if (credential.value(u"mobileConnection").isObject()) mobile_ = credential.value(u"mobileConnection").toObject();
  if (credential.value(u"mobilePairing").isObject()) pairing_ = credential.value(u"mobilePairing").toObject();
  adapter_ = adapterConnectionText(credential, false);
  origin_ = mobile_ ? originOf(mobile_->value(u"endpoint").toString()) : QString();
  // Back to pending, because an "expired" left from the old code would make expired() true for the
  // new one and stop the polling.
  status_ = QStringLiteral("pending");
  pairingError_.clear();
  copied_ = false;
  startTicker();
}

void CallerIdConnectionController::startTicker() {
  // Stopping first restarts the second from zero for a new code. After closing, or without a
  // pairing, the ticker stays off.
  ticker_.stop();
  if (pairing_ && !closed_) ticker_.start();
}

void CallerIdConnectionController::tick() {
  if (closed_ || step_ != 3) return;
  ++ticks_;
  // The countdown is redrawn each second, but the server is asked on even ticks, so at 2, 4 and 6,
  // and only while the code is pending and not expired.
  emit changed();
  if (ticks_ % 2 == 1) return;
  if (status_ == u"pending" && !expired()) poll().detach();
}

Task<void> CallerIdConnectionController::poll() {
  if (pollInFlight_ || !pairing_) co_return;
  pollInFlight_ = true;
  // Remembered before the wait, so that the answer can be matched to the code it was asked for.
  const QString pairingId = pairing_->value(u"id").toString();
  const QString path = pairingPath();
  std::optional<QString> status;
  bool failed = false;
  try {
    const QJsonValue data = callerIdData(co_await services_.transport().get(path));
    if (!data.isObject()) throw std::runtime_error("status is not an object");
    status = data.toObject().value(u"status").toString();
  } catch (const std::exception&) {
    failed = true;
  }
  // Cleared before the check for a stale answer; otherwise that early return would block the
  // polling of the new code.
  pollInFlight_ = false;
  // Closing, stepping back or getting a new code during the wait makes this answer stale. Without
  // the comparison of ids, the old code's status would be shown for the new one.
  const bool current = !closed_ && pairing_ && pairing_->value(u"id").toString() == pairingId;
  if (!current) co_return;
  if (failed) {
    // status_ stays pending after a failed check, so a later tick tries again and a good answer
    // removes this text.
    pairingError_ = QStringLiteral("Could not check pairing. Keep the POS open.");
  } else {
    status_ = *status;
    pairingError_.clear();
    if (paired()) ticker_.stop();
  }
  emit changed();
}

Task<void> CallerIdConnectionController::createTask() {
  const QString trimmed = name_.trimmed();
  if (trimmed.isEmpty() || busy_ || step_ != 2) co_return;
  busy_ = true;
  stepError_.clear();
  emit changed();
  std::optional<QString> failure;
  try {
    // Going back from step 3 leaves the source created earlier on the server. It is deleted before
    // the next one is made, so that repeating the name step does not pile up sources.
    if (!createdId_.isEmpty()) {
      const QString path = apiPath({QStringLiteral("caller-id"), QStringLiteral("sources"), createdId_});
      callerIdData(co_await services_.transport().del(path));
      // Forgotten only after the deletion went through; after a failure the next try deletes it
      // again first.
      createdId_.clear();
    }
    // The WhatsApp switch keeps its value when the type is changed to adapter, so the request
    // combines it with phone_.
    const QJsonObject body{{QStringLiteral("name"), trimmed},
                           {QStringLiteral("whatsappEnabled"), phone_ && whatsapp_},
                           {QStringLiteral("deviceType"), phone_ ? QStringLiteral("android") : QStringLiteral("adapter")}};
    const QJsonValue data = callerIdData(co_await services_.transport().post(QStringLiteral("caller-id/sources"), body));
    // An answer that comes after closing is dropped, so no ticker or new step is started for a
    // dialog that is gone.
    if (!closed_) {
      if (!data.isObject()) throw std::runtime_error("credential is not an object");
      const QJsonObject credential = data.toObject();
      // Kept for the deletion above, in case the user goes back and creates again.
      createdId_ = credential.value(u"source").toObject().value(u"id").toString();
      grant(credential);
      step_ = 3;
    }
  } catch (const CallerIdFailure& f) {
    failure = f.message();
  } catch (const std::exception&) {
    failure = QStringLiteral("Could not add this source. Try again.");
  }
  if (failure) stepError_ = *failure;
  busy_ = false;
  emit changed();
}

Task<void> CallerIdConnectionController::backTask() {
  if (!offersBack() || busy_ || paired()) co_return;
  if (step_ == 3 && pairing_) {
    // Formed while pairing_ is still set, since pairingPath() takes the code's id from it.
    const QString path = pairingPath();
    try {
      (void)co_await services_.transport().del(path);
    } catch (const std::exception&) {
      // Cancelling is a courtesy to the server; the code expires by itself.
    }
    ticker_.stop();
    // Emptied before the step changes; a poll still under way then finds no pairing and drops its
    // answer.
    pairing_.reset();
  }
  --step_;
  stepError_.clear();
  emit changed();
}

Task<void> CallerIdConnectionController::newCodeTask() {
  if (renewing_ || closed_) co_return;
  renewing_ = true;
  pairingError_.clear();
  emit changed();
  // Asks for a fresh credential for the same source, the same request as "Replace token" on the
  // sources page.
  const QString path = apiPath({QStringLiteral("caller-id"), QStringLiteral("sources"), sourceId(), QStringLiteral("rotate")});
  try {
    const QJsonValue data = callerIdData(co_await services_.transport().post(path, QJsonObject()));
    if (!data.isObject()) throw std::runtime_error("credential is not an object");
    // The old code stays in place until the new one has arrived, so a failure leaves it on screen
    // beside the error.
    if (!closed_) grant(data.toObject());
  } catch (const std::exception&) {
    pairingError_ = QStringLiteral("Could not create a code. Try again.");
  }
  renewing_ = false;
  emit changed();
}

void CallerIdConnectionController::closed() {
  if (closed_) return;
  // Set before anything else, so that answers still under way are ignored and startTicker() cannot
  // start the ticker again. It also makes a second call harmless, which the destructor needs.
  closed_ = true;
  ticker_.stop();
  // A code nobody used is cancelled on the server; a paired one is left alone, as the phone now
  // depends on it.
  if (pairing_ && !paired()) {
    // Not waited for: the dialog is gone, and a failure changes nothing here.
    services_.transport().del(pairingPath()).detach();
  }
}

// ---- test call ----

CallerIdTestCallController::CallerIdTestCallController(AppServices& services, QString sourceId, QString sourceName,
                                                       bool phone, QObject* parent)
    : QObject(parent),
      services_(services),
      sourceId_(std::move(sourceId)),
      sourceName_(std::move(sourceName)),
      phone_(phone),
      startedAt_(services.clock().now().toUTC()) {
  next_.setSingleShot(true);
  next_.setInterval(kPollGapMs);
  connect(&next_, &QTimer::timeout, this, [this] { poll().detach(); });
  // The first check goes out at once. Later ones start kPollGapMs after the previous answer,
  // because poll() arms the single-shot timer at its end, so two checks do not overlap.
  poll().detach();
}

QString CallerIdTestCallController::state() const {
  if (received_) return QStringLiteral("done");
  // An error is a passing state: polling goes on, and the next good answer turns it back to
  // "waiting" or "done".
  return error_.isEmpty() ? QStringLiteral("waiting") : QStringLiteral("error");
}

QString CallerIdTestCallController::mainLine() const {
  return received_ ? received_->label() : QStringLiteral("Call this phone from another number.");
}

QString CallerIdTestCallController::numberLine() const {
  return received_ && received_->hasCustomer() && !received_->phone.isEmpty() ? received_->phone : QString();
}

QString CallerIdTestCallController::statusLine() const {
  if (received_) return QStringLiteral("Caller ID received successfully.");
  if (!error_.isEmpty()) return error_;
  return QStringLiteral("Waiting for a real call\u2026");
}

void CallerIdTestCallController::closed() {
  closed_ = true;
  next_.stop();
}

Task<void> CallerIdTestCallController::poll() {
  if (closed_ || received_) co_return;
  std::optional<QList<CallerIdCall>> calls;
  try {
    calls = co_await services_.api<PosCallerId>().history();
  } catch (const std::exception&) {
    calls.reset();
  }
  // Nothing is emitted and the timer is not armed again once the dialog has closed during the
  // wait.
  if (closed_) co_return;
  if (calls) {
    error_.clear();
    for (const CallerIdCall& call : *calls) {
      // The last update counts before the time of the call. With a test opened at 10:00:00, a call
      // that came in at 9:59:58 and was updated at 10:00:03 is accepted, while one without an
      // update is judged by its start.
      const QDateTime at = call.updatedAt ? *call.updatedAt : call.occurredAt;
      if (call.adapterId == sourceId_ && at.toUTC() >= startedAt_) {
        received_ = call;
        break;
      }
    }
  } else {
    error_ = QStringLiteral("Could not check calls. Reconnecting to the POS\u2026");
  }
  emit changed();
  // Armed after failures as well, which is what makes the reconnecting text true; a received call
  // ends the polling.
  if (!received_) next_.start();
}

}  // namespace rv
