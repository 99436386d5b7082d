/*
 * Runs the logic behind three dialogs: a searchable pick list, a form that builds one kitchen
 * rule, and the pairing of a kitchen screen by code. The rule form copies an existing rule into
 * its own fields, takes edits through setters that emit changed, and turns the fields back into
 * JSON in body() once save() finds no problem. Its two pick tasks show the pick list and wait for
 * its answer. Pairing moves through phase_: start() chooses an address and requests a code, a
 * timer calls check() while the phase is waiting, and closed() makes later replies count for
 * nothing.
 */
#include "kitchen/kitchen_dialogs.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHostAddress>
#include <QJsonArray>
#include <QNetworkInterface>
#include <QUrl>

#include "configs/client_settings.h"
#include "db/box_store.h"
#include "db/main_db.h"
#include "kitchen/kitchen_settings.h"
#include "posapi/api_reply.h"
#include "posapi/pos_kitchen_callerid.h"
#include "services/app_services.h"
#include "services/ui_service.h"
#include "utils/ulid.h"

namespace rv {

namespace {

// Key in the local database. saveAddress() writes it and start() reads it, so an address typed
// once is offered again the next time.
constexpr const char* kKdsAddressKey = "kdsDisplayServerAddress";

// Base row shared by the pick list, the chosen categories and the destinations. Callers insert
// further keys such as selected or details into the returned map.
QVariantMap kdsEntry(const QString& id, const QString& label) {
  return {{QStringLiteral("id"), id}, {QStringLiteral("label"), label}};
}

}  // namespace

// ---- search picker ----

KitchenSearchPicker::KitchenSearchPicker(QString title, QList<QPair<QString, QString>> entries, QStringList selection,
                                         bool multiple, QObject* parent)
    : QObject(parent), title_(std::move(title)), entries_(std::move(entries)), selected_(std::move(selection)),
      multiple_(multiple) {}

// An equal text ends here without a signal, so a view that writes back what it has just read does
// not rebuild the rows.
void KitchenSearchPicker::setSearch(const QString& s) {
  if (s == search_) return;
  search_ = s;
  emit changed();
}

// Rebuilds the visible rows from the full entry list on each read. Search text is trimmed and
// compared without case, so " CO " finds "Cola", and a blank search shows everything. Filtering
// leaves selected_ alone: an entry hidden by the search stays selected and is still part of the
// answer.
QVariantList KitchenSearchPicker::rows() const {
  const QString needle = search_.trimmed().toLower();
  QVariantList out;
  for (const auto& [id, label] : entries_) {
    if (!needle.isEmpty() && !label.toLower().contains(needle)) continue;
    QVariantMap row = kdsEntry(id, label);
    row.insert(QStringLiteral("selected"), selected_.contains(id));
    out.append(row);
  }
  return out;
}

// Single choice answers at once with a list of one id and leaves selected_ as it was. Multiple
// choice only flips the id in selected_; the answer goes out later through done().
void KitchenSearchPicker::toggle(const QString& id) {
  if (!multiple_) {
    emit chosen(QStringList{id});
    return;
  }
  if (selected_.contains(id)) selected_.removeAll(id);
  else selected_.append(id);
  emit changed();
}

// Empties the selection without answering. In a multiple list, done() after this sends an empty
// list, which the rule editor takes as "nothing chosen" and not as a cancel.
void KitchenSearchPicker::clear() {
  selected_.clear();
  emit changed();
}

// ---- rule editor ----

KitchenRouteEditor::KitchenRouteEditor(UiService& ui, bool kot, QList<QJsonObject> destinations,
                                       QList<POSCategory> categories, QList<POSProduct> products,
                                       std::optional<QJsonObject> rule, QObject* parent)
    : QObject(parent), ui_(ui), kot_(kot), destinationList_(std::move(destinations)),
      categories_(std::move(categories)), products_(std::move(products)), rule_(std::move(rule)) {
  // A new rule is read as an empty object, so the same lines below serve both cases and missing
  // fields fall back to the member defaults, such as priority "100".
  const QJsonObject r = rule_.value_or(QJsonObject{});
  name_ = kitchenText(r.value(QStringLiteral("name")));
  if (r.contains(QStringLiteral("priority"))) priority_ = kitchenText(r.value(QStringLiteral("priority")));
  const QString product = kitchenText(r.value(QStringLiteral("productId")));
  if (!product.isEmpty()) productId_ = product;
  // Gathers both the single categoryId and the categoryIds list into one set without blanks or
  // repeats. With categoryId "c1" and categoryIds ["c2", "c1"], the result is c1, c2.
  auto addCategory = [this](const QJsonValue& v) {
    const QString id = kitchenText(v);
    if (!id.isEmpty() && !categoryIds_.contains(id)) categoryIds_.append(id);
  };
  if (r.contains(QStringLiteral("categoryId"))) addCategory(r.value(QStringLiteral("categoryId")));
  for (const auto& v : r.value(QStringLiteral("categoryIds")).toArray()) addCategory(v);
  // A rule without a stored scope gets one from its content, the product winning over categories.
  // This matters for station rules, since body() writes no scope for them. A rule with a product
  // and two categories opens as "product"; one with neither opens as "global".
  if (r.contains(QStringLiteral("scope"))) scope_ = kitchenText(r.value(QStringLiteral("scope")));
  else scope_ = productId_ ? QStringLiteral("product") : !categoryIds_.isEmpty() ? QStringLiteral("category") : QStringLiteral("global");
  // Ticket rules may name several printers, while a station rule has one station. Both end up in
  // destinations_, so the rest of the editor handles a single list.
  if (kot_) {
    for (const auto& v : r.value(QStringLiteral("printerIds")).toArray())
      if (!destinations_.contains(kitchenText(v))) destinations_.append(kitchenText(v));
  } else if (r.contains(QStringLiteral("stationId")) && !kitchenText(r.value(QStringLiteral("stationId"))).isEmpty()) {
    destinations_.append(kitchenText(r.value(QStringLiteral("stationId"))));
  }
  // With just one possible destination a new rule starts with it ticked. An existing rule is left
  // as stored, even if it has no destination.
  if (!rule_ && destinationList_.size() == 1) destinations_.append(kitchenText(destinationList_.first().value(QStringLiteral("id"))));
  // Compared with an exact JSON true, so a missing or non-boolean value means not excluded. The
  // next line does the reverse: only an exact false makes the rule inactive.
  excluded_ = r.value(QStringLiteral("excluded")) == QJsonValue(true);
  active_ = r.value(QStringLiteral("isActive")) != QJsonValue(false);
}

// Unknown scope names are ignored. The product and categories already picked are kept when the
// scope changes, so switching back brings them up again; body() leaves out whatever does not fit
// the current scope.
void KitchenRouteEditor::setScope(const QString& s) {
  if (s != QStringLiteral("global") && s != QStringLiteral("category") && s != QStringLiteral("product")) return;
  scope_ = s;
  message_.clear();
  emit changed();
}

QString KitchenRouteEditor::productLabel() const {
  if (!productId_) return {};
  for (const auto& p : products_)
    if (p.id == productId_) return p.name;
  // The product is not in the loaded list, so its raw id is shown and the user can still see that
  // something is chosen.
  return *productId_;
}

// Lists the categories in the order they were picked. An id that matches no loaded category is
// shown as the id itself, so it stays visible and can be removed.
QVariantList KitchenRouteEditor::chosenCategories() const {
  QVariantList out;
  for (const auto& id : categoryIds_) {
    QString name = id;
    for (const auto& c : categories_)
      if (c.id == id) name = c.name;
    out.append(kdsEntry(id, name));
  }
  return out;
}

QString KitchenRouteEditor::categoryCountText() const {
  if (categoryIds_.isEmpty()) return {};
  return QString::number(categoryIds_.size()) +
         (categoryIds_.size() == 1 ? QStringLiteral(" category") : QStringLiteral(" categories")) +
         QStringLiteral(" selected");
}

// Offers every destination with its tick state. The details text comes from
// kitchenDestinationDetails() and is empty for a record without a paper width.
QVariantList KitchenRouteEditor::destinations() const {
  QVariantList out;
  for (const auto& d : destinationList_) {
    const QString id = kitchenText(d.value(QStringLiteral("id")));
    QVariantMap row = kdsEntry(id, kitchenText(d.value(QStringLiteral("name"))));
    row.insert(QStringLiteral("details"), kitchenDestinationDetails(d));
    row.insert(QStringLiteral("selected"), destinations_.contains(id));
    out.append(row);
  }
  return out;
}

void KitchenRouteEditor::setExcluded(bool on) {
  if (on == excluded_) return;
  excluded_ = on;
  emit changed();
}
void KitchenRouteEditor::setActive(bool on) {
  if (on == active_) return;
  active_ = on;
  emit changed();
}
void KitchenRouteEditor::setName(const QString& n) {
  if (n == name_) return;
  name_ = n;
  emit changed();
}
void KitchenRouteEditor::setPriority(const QString& p) {
  if (p == priority_) return;
  priority_ = p;
  // The old error belonged to the old text. The new text is not checked until save().
  priorityError_.clear();
  emit changed();
}
void KitchenRouteEditor::setAdvancedOpen(bool on) {
  if (on == advanced_) return;
  advanced_ = on;
  emit changed();
}

// Names what the rule covers, for use inside defaultName() and summary(). Category names follow
// the order of the loaded list and not the order of picking, and ids with no loaded category are
// left out here, unlike in chosenCategories().
QString KitchenRouteEditor::scopeLabel() const {
  if (scope_ == QStringLiteral("product")) {
    if (productId_)
      for (const auto& p : products_)
        if (p.id == productId_) return p.name;
    return QStringLiteral("This product");
  }
  if (scope_ == QStringLiteral("category")) {
    if (categoryIds_.isEmpty()) return QStringLiteral("Items in these categories");
    QStringList names;
    for (const auto& c : categories_)
      if (c.id && categoryIds_.contains(*c.id)) names.append(c.name);
    return names.join(QStringLiteral(", "));
  }
  return QStringLiteral("All items");
}

QString KitchenRouteEditor::destinationLabel() const {
  QStringList names;
  for (const auto& d : destinationList_)
    if (destinations_.contains(kitchenText(d.value(QStringLiteral("id"))))) names.append(kitchenText(d.value(QStringLiteral("name"))));
  return names.join(QStringLiteral(", "));
}

// Name used by body() when the user typed none. Product "Cola" with destination "Bar" gives "Cola
// to Bar", and the same rule when excluded gives "Don't print cola".
QString KitchenRouteEditor::defaultName() const {
  if (excluded_) return QStringLiteral("Don't print ") + scopeLabel().toLower();
  if (destinations_.isEmpty()) return scopeLabel();
  return scopeLabel() + QStringLiteral(" to ") + destinationLabel();
}

// One sentence describing the rule as it stands. Exclusion is tested first because an excluded
// rule needs no destination; otherwise a missing destination asks for one instead of describing a
// half-made rule.
QString KitchenRouteEditor::summary() const {
  const QString verb = kot_ ? QStringLiteral("print") : QStringLiteral("show");
  if (excluded_) return scopeLabel() + QStringLiteral(" won't ") + verb + QStringLiteral(" in the kitchen.");
  if (destinations_.isEmpty()) return QStringLiteral("Choose ") + (kot_ ? QStringLiteral("a printer") : QStringLiteral("a station")) + u'.';
  return scopeLabel() + QStringLiteral(" will ") + verb + QStringLiteral(" on ") + destinationLabel() + u'.';
}

// Printers toggle one by one. A station replaces the earlier one, and clicking the chosen station
// again keeps it selected.
void KitchenRouteEditor::toggleDestination(const QString& id) {
  message_.clear();
  if (kot_) {
    if (destinations_.contains(id)) destinations_.removeAll(id);
    else destinations_.append(id);
  } else {
    destinations_ = QStringList{id};
  }
  emit changed();
}

void KitchenRouteEditor::removeCategory(const QString& id) {
  categoryIds_.removeAll(id);
  emit changed();
}

// Shows the picker and returns the raw answer. The picker is a child of the editor, so it may be
// destroyed with it while the dialog is open; the guard then prevents a second delete.
Task<QVariant> KitchenRouteEditor::showPicker(KitchenSearchPicker* picker) {
  QPointer<KitchenSearchPicker> guard(picker);
  const QVariantMap props{{QStringLiteral("controller"), QVariant::fromValue<QObject*>(picker)}};
  const QVariant answer = co_await ui_.showDialog(QStringLiteral("KitchenSearchPickerDialog"), props);
  if (guard) guard->deleteLater();
  co_return answer;
}

// Products without an id are left out, since a rule can refer to a product only by id. An answer
// that is not a list means the dialog was dismissed, and the earlier choice stays.
Task<void> KitchenRouteEditor::pickProductTask() {
  QList<QPair<QString, QString>> entries;
  for (const auto& p : products_)
    if (p.id) entries.append({*p.id, p.name});
  QStringList initial;
  if (productId_) initial.append(*productId_);
  auto* picker = new KitchenSearchPicker(QStringLiteral("Choose a product"), entries, initial, false, this);
  const QVariant answer = co_await showPicker(picker);
  // From the view a list arrives as a variant list; from code as a string list.
  if (answer.typeId() != QMetaType::QStringList && answer.typeId() != QMetaType::QVariantList) co_return;
  const QStringList ids = answer.toStringList();
  // An empty list is a real answer that removes the product; it differs from the dismissed case,
  // which has already returned above.
  productId_ = ids.isEmpty() ? std::nullopt : std::optional<QString>(ids.first());
  message_.clear();
  emit changed();
}

Task<void> KitchenRouteEditor::pickCategoriesTask() {
  QList<QPair<QString, QString>> entries;
  for (const auto& c : categories_)
    if (c.id) entries.append({*c.id, c.name});
  auto* picker = new KitchenSearchPicker(QStringLiteral("Choose categories"), entries, categoryIds_, true, this);
  const QVariant answer = co_await showPicker(picker);
  // From the view a list arrives as a variant list; from code as a string list.
  if (answer.typeId() != QMetaType::QStringList && answer.typeId() != QMetaType::QVariantList) co_return;
  // The answer replaces the whole set. The picker was opened with the current ids, so the ones
  // left ticked come back in it.
  categoryIds_ = answer.toStringList();
  message_.clear();
  emit changed();
}

// Turns the fields into the JSON the server takes, without checking them. Ticket rules carry their
// own id, name and scope because they live inside one shared document; station rules leave these
// out, and the caller puts the id in the request path.
QJsonObject KitchenRouteEditor::body() const {
  bool ok = false;
  const int priority = priority_.trimmed().toInt(&ok);
  QJsonArray categories;
  if (scope_ == QStringLiteral("category"))
    for (const auto& id : categoryIds_) categories.append(id);
  // The product is written only while the scope is "product", just as categories are written only
  // for "category". A choice left over from another scope therefore does not leak into the rule.
  const bool product = scope_ == QStringLiteral("product") && productId_;
  QJsonObject b;
  if (kot_) {
    // Keeping the id of an existing rule lets the caller replace it in the document. For a new
    // rule each call makes a fresh id, so two calls give two different rules.
    b.insert("id", rule_ && rule_->contains(QStringLiteral("id")) ? rule_->value(QStringLiteral("id")) : QJsonValue(uuid()));
    const QString typed = name_.trimmed();
    b.insert("name", typed.isEmpty() ? defaultName() : typed);
    b.insert("scope", scope_);
    b.insert("productId", product ? QJsonValue(*productId_) : QJsonValue::Null);
    b.insert("categoryId", "");
    b.insert("categoryIds", categories);
    QJsonArray printers;
    // An excluded ticket rule is stored with no printers, even if some are still ticked in the
    // form.
    if (!excluded_)
      for (const auto& id : destinations_) printers.append(id);
    b.insert("printerIds", printers);
  } else {
    b.insert("productId", product ? *productId_ : QString());
    b.insert("categoryId", "");
    b.insert("categoryIds", categories);
    b.insert("stationId", destinations_.isEmpty() ? QString() : destinations_.first());
  }
  b.insert("excluded", excluded_);
  // Text that is no whole number becomes 100, so " 5 " gives 5 and "abc" gives 100.
  b.insert("priority", ok ? priority : 100);
  b.insert("isActive", active_);
  return b;
}

// Checks the form and emits saved only if nothing is wrong. The priority text is checked only
// while the advanced part is open, where its error can be seen; with it closed, body() falls back
// to 100 for unreadable text.
void KitchenRouteEditor::save() {
  if (advanced_) {
    bool ok = false;
    priority_.trimmed().toInt(&ok);
    if (!ok) {
      priorityError_ = QStringLiteral("Enter a whole number");
      emit changed();
      return;
    }
  }
  QString message;
  if (scope_ == QStringLiteral("product") && !productId_) message = QStringLiteral("Select a product.");
  if (scope_ == QStringLiteral("category") && categoryIds_.isEmpty()) message = QStringLiteral("Select at least one category.");
  // Later checks overwrite earlier ones, so with both product and destination missing the user is
  // asked for the destination first. An excluded rule skips this check.
  if (!excluded_ && destinations_.isEmpty())
    message = QStringLiteral("Select ") + (kot_ ? QStringLiteral("at least one printer") : QStringLiteral("a station")) + u'.';
  message_ = message;
  // Emitted before the early return so the view shows a new message and also drops an old one that
  // no longer applies.
  emit changed();
  if (!message.isEmpty()) return;
  emit saved(body().toVariantMap());
}

// ---- pairing ----

bool kdsIsPrivate(const QString& address) {
  const QStringList parts = address.split(u'.');
  if (parts.size() != 4) return false;
  int n[4];
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    n[i] = parts[i].toInt(&ok);
    if (!ok) return false;
  }
  return n[0] == 10 || (n[0] == 192 && n[1] == 168) || (n[0] == 172 && n[1] >= 16 && n[1] <= 31);
}

// Judges the name by prefix or content, without case: "eth0", "wlan0" and "Wi-Fi 2" give 0,
// "docker0" gives 1. kdsScreenAddress() sorts by this number.
int kdsRank(const QString& interfaceName) {
  const QString n = interfaceName.toLower();
  if (n.startsWith(QStringLiteral("en")) || n.startsWith(QStringLiteral("wl")) || n.startsWith(QStringLiteral("eth")) || n.contains(QStringLiteral("wi-fi")) ||
      n.contains(QStringLiteral("wifi")) || n.contains(QStringLiteral("ethernet")))
    return 0;
  return 1;
}

QString kdsScreenAddress(const QString& stored, const QList<QPair<QString, QString>>& interfaces, const QString& scheme,
                         int port) {
  const QString text = stored.trimmed();
  const QUrl url(text);
  if (url.isValid() && !url.host().isEmpty() && url.host() != QStringLiteral("127.0.0.1") && url.host() != QStringLiteral("localhost") &&
      url.host() != QStringLiteral("0.0.0.0"))
    return text;
  QList<QPair<QString, QString>> candidates;
  for (const auto& entry : interfaces)
    if (kdsIsPrivate(entry.second)) candidates.append(entry);
  // The sort must be stable so that interfaces of equal rank keep the order in which the system
  // listed them.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const auto& a, const auto& b) { return kdsRank(a.first) < kdsRank(b.first); });
  const QString host = candidates.isEmpty() ? QStringLiteral("127.0.0.1") : candidates.first().second;
  return scheme + QStringLiteral("://") + host + u':' + QString::number(port);
}

namespace {

QList<QPair<QString, QString>> kdsSystemInterfaces() {
  QList<QPair<QString, QString>> out;
  for (const QNetworkInterface& i : QNetworkInterface::allInterfaces())
    for (const QNetworkAddressEntry& e : i.addressEntries())
      if (e.ip().protocol() == QAbstractSocket::IPv4Protocol)
        out.append({i.humanReadableName(), e.ip().toString()});
  return out;
}

}  // namespace

// Takes the real interface list by default; a replacement has to be set before start(), which
// reads it. The timer gets its interval here but runs only once a code has arrived.
KdsPairController::KdsPairController(AppServices& services, QObject* parent)
    : QObject(parent), services_(services), interfaces_(kdsSystemInterfaces) {
  poll_.setInterval(kPollMs);
  connect(&poll_, &QTimer::timeout, this, [this] { check().detach(); });
}

KdsPairController::~KdsPairController() = default;

// Settles the address first so that it is on screen while the code is still being requested. Port
// 3171 is used when the configured address names none, and with the database closed the choice
// rests on the interfaces alone.
void KdsPairController::start() {
  // The server's own scheme and port: the screen reaches the same listener this terminal uses.
  const QUrl api(ClientSettings::apiRoot());
  const QString stored = DB::isOpen() ? DB::main().get(QString::fromLatin1(kKdsAddressKey)).toString() : QString();
  address_ = kdsScreenAddress(stored, interfaces_(), api.scheme(), api.port(3171));
  emit changed();
  newCodeTask().detach();
}

// Splits the code for reading: "123456" becomes "123  456". Codes of up to three characters stay
// whole.
QString KdsPairController::codeText() const {
  if (code_.size() <= 3) return code_;
  return code_.left(3) + QStringLiteral("  ") + code_.mid(3);
}

// Spaces between the characters make a screen reader say them one by one: "123456" becomes
// "Pairing code 1 2 3 4 5 6".
QString KdsPairController::codeSpoken() const {
  QStringList chars;
  for (QChar c : code_) chars.append(QString(c));
  return QStringLiteral("Pairing code ") + chars.join(u' ');
}

// An unnamed device is called "Screen". The loading phase shares the waiting text, and
// statusTone() groups the phases the same way.
QString KdsPairController::statusText() const {
  if (phase_ == QStringLiteral("paired")) {
    const QString name = device_ ? kitchenText(device_->value(QStringLiteral("name"))) : QString();
    return (name.isEmpty() ? QStringLiteral("Screen") : name) + QStringLiteral(" is paired.");
  }
  if (phase_ == QStringLiteral("expired")) return QStringLiteral("This code expired.");
  if (phase_ == QStringLiteral("failed")) return QStringLiteral("Something went wrong.");
  return QStringLiteral("Waiting for a screen\u2026");
}

QString KdsPairController::statusTone() const {
  if (phase_ == QStringLiteral("paired")) return QStringLiteral("good");
  if (phase_ == QStringLiteral("expired") || phase_ == QStringLiteral("failed")) return QStringLiteral("neutral");
  return QStringLiteral("warning");
}

// Requests a code and, on success, starts polling for it. The timer is stopped and the phase
// leaves "waiting" before the request, so a check still under way for the previous code is
// discarded when it returns.
Task<void> KdsPairController::newCodeTask() {
  poll_.stop();
  phase_ = QStringLiteral("loading");
  message_.clear();
  emit changed();
  try {
    KitchenApi api(services_.transport());
    const QJsonValue data = co_await api.post(QStringLiteral("kds/pairings"), QJsonObject());
    if (closed_) co_return;
    pairingId_ = kitchenText(data.toObject().value(QStringLiteral("id")));
    code_ = kitchenText(data.toObject().value(QStringLiteral("code")));
    phase_ = QStringLiteral("waiting");
    poll_.start();
  } catch (const TaskAbandoned&) {
    throw;
  } catch (const ClientError& e) {
    // Once the dialog has closed neither a code nor an error is recorded, and no signal goes out.
    if (closed_) co_return;
    phase_ = QStringLiteral("failed");
    message_ = e.message();
  }
  emit changed();
}

// One poll of the current code. Request errors are swallowed because the next tick tries again,
// and a status other than paired or expired leaves the phase at waiting.
Task<void> KdsPairController::check() {
  if (pairingId_.isEmpty() || phase_ != QStringLiteral("waiting") || closed_) co_return;
  const QString asked = pairingId_;
  QJsonObject data;
  try {
    const QString path = apiPath({QStringLiteral("kds"), QStringLiteral("pairings"), asked});
    KitchenApi api(services_.transport());
    data = (co_await api.get(path)).toObject();
  } catch (const TaskAbandoned&) {
    throw;
  } catch (const std::exception&) {
    co_return;  // the next tick asks again
  }
  // The state is tested again because it may have changed during the request: a new code, a closed
  // dialog, or another check that finished first when a reply took longer than the two second
  // interval.
  if (closed_ || asked != pairingId_ || phase_ != QStringLiteral("waiting")) co_return;
  const QString status = data.value(QStringLiteral("status")).toString();
  if (status == QStringLiteral("paired")) {
    poll_.stop();
    phase_ = QStringLiteral("paired");
    device_ = data.value(QStringLiteral("device")).toObject();
    emit changed();
  } else if (status == QStringLiteral("expired")) {
    poll_.stop();
    phase_ = QStringLiteral("expired");
    emit changed();
  }
}

void KdsPairController::editAddress() {
  editing_ = true;
  emit changed();
}

void KdsPairController::saveAddress(const QString& text) {
  const QString t = text.trimmed();
  const QUrl url(t, QUrl::StrictMode);
  if (url.isValid() && (url.scheme() == QStringLiteral("http") || url.scheme() == QStringLiteral("https")) && !url.host().isEmpty()) {
    if (DB::isOpen()) DB::main().put(QString::fromLatin1(kKdsAddressKey), t);
    address_ = t;
    editing_ = false;
    message_.clear();
  } else {
    message_ = QStringLiteral("Enter the address with http:// and the port.");
  }
  emit changed();
}

void KdsPairController::copyAddress() {
  if (address_.isEmpty()) return;
  QGuiApplication::clipboard()->setText(address_);
  copied_ = true;
  emit changed();
}

// The flag is needed as well as the timer stop, since a request already sent still returns and
// tests closed_ after its await. A second call changes nothing.
void KdsPairController::closed() {
  closed_ = true;
  poll_.stop();
}

// Gives the paired device, or an invalid value when the dialog ends in any other phase.
QVariant KdsPairController::answer() const {
  if (phase_ != QStringLiteral("paired") || !device_) return {};
  return device_->toVariantMap();
}

}  // namespace rv
