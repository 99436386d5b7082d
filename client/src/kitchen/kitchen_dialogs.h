#pragma once
// The dialogs of the kitchen settings page: the rule editor with its search
// picker, and the kitchen screen pairing.
//
// The rule editor builds a rule's body from the choices and hands it back; it
// stores nothing and calls no server. The pairing dialog asks the server for a
// six-digit code, shows the address a kitchen screen opens (also as a QR code)
// and watches the code until a screen claims it or it expires. The screen's
// token is handed to the screen's browser by the server when it claims the
// code; it never passes through this terminal.
#include <QtQml/qqmlregistration.h>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariantList>

#include <optional>

#include "models/product.h"
#include "utils/task.h"

namespace rv {

class AppServices;
class UiService;

// One search list: single choice answers at once; multiple answers on "Done".
class KitchenSearchPicker : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the rule editor")
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(bool multiple READ multiple CONSTANT)
  Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY changed)
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
  Q_PROPERTY(int selectedCount READ selectedCount NOTIFY changed)
 public:
  KitchenSearchPicker(QString title, QList<QPair<QString, QString>> entries, QStringList selection, bool multiple,
                      QObject* parent = nullptr);
  QString title() const { return title_; }
  bool multiple() const { return multiple_; }
  QString search() const { return search_; }
  void setSearch(const QString& s);
  QVariantList rows() const;
  int selectedCount() const { return int(selected_.size()); }
  const QStringList& selection() const { return selected_; }
  Q_INVOKABLE void toggle(const QString& id);
  Q_INVOKABLE void clear();
  Q_INVOKABLE void done() { emit chosen(selected_); }

 signals:
  void changed();
  void chosen(QStringList ids);

 private:
  QString title_;
  QList<QPair<QString, QString>> entries_;
  QStringList selected_;
  bool multiple_;
  QString search_;
};

class KitchenRouteEditor : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the kitchen settings page")
  Q_PROPERTY(bool kot READ kot CONSTANT)
  Q_PROPERTY(bool isNew READ isNew CONSTANT)
  Q_PROPERTY(QString scope READ scope WRITE setScope NOTIFY changed)
  Q_PROPERTY(QString productLabel READ productLabel NOTIFY changed)
  Q_PROPERTY(bool hasProduct READ hasProduct NOTIFY changed)
  Q_PROPERTY(bool hasCategoryChoices READ hasCategoryChoices CONSTANT)
  Q_PROPERTY(QVariantList chosenCategories READ chosenCategories NOTIFY changed)
  Q_PROPERTY(QString categoryCountText READ categoryCountText NOTIFY changed)
  Q_PROPERTY(QVariantList destinations READ destinations NOTIFY changed)
  Q_PROPERTY(bool excluded READ excluded WRITE setExcluded NOTIFY changed)
  Q_PROPERTY(bool active READ active WRITE setActive NOTIFY changed)
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
  Q_PROPERTY(QString priority READ priority WRITE setPriority NOTIFY changed)
  Q_PROPERTY(bool advancedOpen READ advancedOpen WRITE setAdvancedOpen NOTIFY changed)
  Q_PROPERTY(QString message READ message NOTIFY changed)
  Q_PROPERTY(QString priorityError READ priorityError NOTIFY changed)
  Q_PROPERTY(QString defaultName READ defaultName NOTIFY changed)
  Q_PROPERTY(QString summary READ summary NOTIFY changed)
 public:
  KitchenRouteEditor(UiService& ui, bool kot, QList<QJsonObject> destinations, QList<POSCategory> categories,
                     QList<POSProduct> products, std::optional<QJsonObject> rule, QObject* parent = nullptr);

  bool kot() const { return kot_; }
  bool isNew() const { return !rule_.has_value(); }
  QString scope() const { return scope_; }
  void setScope(const QString& s);
  QString productLabel() const;
  bool hasProduct() const { return productId_.has_value(); }
  bool hasCategoryChoices() const { return !categories_.isEmpty(); }
  QVariantList chosenCategories() const;
  QString categoryCountText() const;
  QVariantList destinations() const;
  bool excluded() const { return excluded_; }
  void setExcluded(bool on);
  bool active() const { return active_; }
  void setActive(bool on);
  QString name() const { return name_; }
  void setName(const QString& n);
  QString priority() const { return priority_; }
  void setPriority(const QString& p);
  bool advancedOpen() const { return advanced_; }
  void setAdvancedOpen(bool on);
  QString message() const { return message_; }
  QString priorityError() const { return priorityError_; }
  QString scopeLabel() const;
  QString destinationLabel() const;
  QString defaultName() const;
  QString summary() const;
  const QStringList& chosenDestinations() const { return destinations_; }

  Q_INVOKABLE void toggleDestination(const QString& id);
  Q_INVOKABLE void removeCategory(const QString& id);
  Q_INVOKABLE void pickProduct() { pickProductTask().detach(); }
  Q_INVOKABLE void pickCategories() { pickCategoriesTask().detach(); }
  // Checks the form; emits `saved` with the rule's body when it passes.
  Q_INVOKABLE void save();
  Task<void> pickProductTask();
  Task<void> pickCategoriesTask();
  // The body `save` would answer (no checks).
  QJsonObject body() const;

 signals:
  void changed();
  void saved(QVariantMap body);

 private:
  Task<QVariant> showPicker(KitchenSearchPicker* picker);
  UiService& ui_;
  bool kot_;
  QList<QJsonObject> destinationList_;
  QList<POSCategory> categories_;
  QList<POSProduct> products_;
  std::optional<QJsonObject> rule_;
  QString name_, priority_ = QStringLiteral("100"), scope_;
  std::optional<QString> productId_;
  QStringList categoryIds_, destinations_;
  bool excluded_ = false, active_ = true, advanced_ = false;
  QString message_, priorityError_;
};

// Is the text a private IPv4 address (10/8, 192.168/16, 172.16/12)?
bool kdsIsPrivate(const QString& address);
// 0 for a preferred interface name (wired or wireless), 1 for any other.
int kdsRank(const QString& interfaceName);
// The address a kitchen screen opens: the stored one when it names a host
// other than a loopback, else the first private address of the preferred
// interfaces, else the loopback; always with the server's own scheme and port.
QString kdsScreenAddress(const QString& stored, const QList<QPair<QString, QString>>& interfaces,
                         const QString& scheme, int port);

class KdsPairController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the kitchen settings page")
  Q_PROPERTY(QString phase READ phase NOTIFY changed)  // loading, waiting, paired, expired, failed
  Q_PROPERTY(QString address READ address NOTIFY changed)
  Q_PROPERTY(QString code READ code NOTIFY changed)
  Q_PROPERTY(QString codeText READ codeText NOTIFY changed)
  Q_PROPERTY(QString codeSpoken READ codeSpoken NOTIFY changed)
  Q_PROPERTY(QString message READ message NOTIFY changed)
  Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
  Q_PROPERTY(QString statusTone READ statusTone NOTIFY changed)
  Q_PROPERTY(bool editingAddress READ editingAddress NOTIFY changed)
  Q_PROPERTY(bool copied READ copied NOTIFY changed)
 public:
  static constexpr int kPollMs = 2000;
  // `interfaces` lists (interface name, IPv4 address) pairs; tests give their own.
  using InterfaceSource = std::function<QList<QPair<QString, QString>>()>;
  KdsPairController(AppServices& services, QObject* parent = nullptr);
  ~KdsPairController() override;

  QString phase() const { return phase_; }
  QString address() const { return address_; }
  QString code() const { return code_; }
  QString codeText() const;
  QString codeSpoken() const;
  QString message() const { return message_; }
  QString statusText() const;
  QString statusTone() const;
  bool editingAddress() const { return editing_; }
  bool copied() const { return copied_; }
  std::optional<QJsonObject> device() const { return device_; }

  void setInterfaceSource(InterfaceSource s) { interfaces_ = std::move(s); }
  // Starts the address choice and the first code (the dialog calls it when shown).
  Q_INVOKABLE void start();
  Q_INVOKABLE void newCode() { newCodeTask().detach(); }
  Q_INVOKABLE void editAddress();
  Q_INVOKABLE void saveAddress(const QString& text);
  Q_INVOKABLE void copyAddress();
  // The dialog closed: no more polling; late answers are dropped.
  Q_INVOKABLE void closed();
  Q_INVOKABLE QVariant answer() const;
  Task<void> newCodeTask();
  Task<void> check();

 signals:
  void changed();

 private:
  AppServices& services_;
  InterfaceSource interfaces_;
  QString phase_ = QStringLiteral("loading");
  QString address_, pairingId_, code_, message_;
  std::optional<QJsonObject> device_;
  bool editing_ = false, copied_ = false, closed_ = false;
  QTimer poll_;
};

}  // namespace rv
