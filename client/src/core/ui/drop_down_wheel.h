#pragma once
// Hands the wheel turned over an open drop-down's list straight to that list.
// The list is a popup of its own, and over a modal dialog (a filter of Bulk
// Actions, a row's category) Qt 6.4's overlay takes every wheel whose item
// lies outside the modal dialog's own popup: the list never moved, though its
// bar did. While `active`, this sees the window's wheel events before the
// overlay does (the filter installed last is asked first) and gives one over
// `list` to the list itself.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

namespace rv {

class DropDownWheel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickItem* list READ list WRITE setList NOTIFY changed)
  Q_PROPERTY(bool active READ active WRITE setActive NOTIFY changed)
 public:
  explicit DropDownWheel(QObject* parent = nullptr) : QObject(parent) {}
  ~DropDownWheel() override;
  QQuickItem* list() const { return list_; }
  void setList(QQuickItem* list);
  bool active() const { return active_; }
  void setActive(bool active);

 signals:
  void changed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Watches the list's window while active, nothing otherwise.
  void watch();

  QPointer<QQuickItem> list_;
  QPointer<QQuickWindow> window_;
  QMetaObject::Connection windowChange_;
  bool active_ = false;
};

}  // namespace rv
