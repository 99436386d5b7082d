#pragma once
// Small computations that views bind to, kept in C++ so they are tested once.
#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QDate>
#include <QObject>
#include <QValidator>
#include <QVariantMap>

namespace rv {

class ViewHelpers : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Helpers)
  QML_SINGLETON
  Q_PROPERTY(bool reduceMotion READ reduceMotion CONSTANT)
 public:
  explicit ViewHelpers(QObject* parent = nullptr) : QObject(parent) {}
  // Animations off when RAVELTO_REDUCE_MOTION is set (Qt 6.4 exposes no platform setting).
  bool reduceMotion() const;

  // Money in the app's one format (utils/money.h), from minor units as a number or
  // numeric text; empty for no amount. `money` carries the shop's currency code
  // ("AED 1,234.50"); `moneyFigure` leaves it to the view to draw apart ("1,234.50");
  // `amountFieldText` is the starting text of a field a person edits ("1234.50").
  Q_INVOKABLE QString money(const QVariant& amount) const;
  Q_INVOKABLE QString moneyFigure(const QVariant& amount) const;
  Q_INVOKABLE QString amountFieldText(const QVariant& amount) const;
  Q_INVOKABLE QString currencyCode() const;
  Q_INVOKABLE QVariantMap buttonLook(const QString& variant, const QColor& background, const QColor& foreground,
                                     bool hovered, bool pressed, bool disabledLook) const;
  // The on-screen keypad's key on a field's text, with no more decimals than the shop's currency has.
  Q_INVOKABLE QString numericKeypadApply(const QString& text, const QString& key) const;
  Q_INVOKABLE QVariantList nameTint(const QString& name) const;
  Q_INVOKABLE QString nameInitials(const QString& name) const;
  Q_INVOKABLE bool isRectangularPos(double width) const;
  // Columns of the sign-in staff grid: floor((W + 16) / (176 s + 16)) within 1..3.
  Q_INVOKABLE int staffGridColumns(double width, double textScale) const;
  Q_INVOKABLE QString shortMonthName(int month) const;
  Q_INVOKABLE QString upper(const QString& s) const { return s.toUpper(); }
  // A text typed by someone (a category, product, customer, table or printer name)
  // as the label of a button, menu entry or drop-down entry: those controls read a
  // single "&" as the mark of a keyboard mnemonic, hide it and underline what follows
  // ("Snacks & Chips" showed as "Snacks _Chips" and took Alt+Space); doubled, it
  // shows as itself and marks nothing.
  Q_INVOKABLE QString plainLabel(const QString& text) const { return QString(text).replace(u'&', QStringLiteral("&&")); }
};

// The price input filter for text fields (digits, one point, `decimals` places).
class DecimalValidator : public QValidator {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int decimals READ decimals WRITE setDecimals NOTIFY decimalsChanged)
 public:
  explicit DecimalValidator(QObject* parent = nullptr) : QValidator(parent) {}
  State validate(QString& input, int& pos) const override;
  int decimals() const { return decimals_; }
  void setDecimals(int d) {
    if (d == decimals_) return;
    decimals_ = d;
    emit decimalsChanged();
  }
 signals:
  void decimalsChanged();

 private:
  int decimals_ = 2;
};

}  // namespace rv
