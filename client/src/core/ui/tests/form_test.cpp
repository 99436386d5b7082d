// The form pattern through its first user, the open-shift form: amounts typed
// by a person are read exactly or refused with a message, never taken as 0.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "shell/open_shift_form.h"
#include "fake_transport.h"
#include "test_support.h"
#include "utils/errors.h"

using namespace rv;
using namespace rv::test;

namespace {

TEST(OpenShiftFormTest, OpeningCashIsParsedExactlyOrRefusedWithAMessage) {
  struct Case {
    QString cash;
    qint64 multiplier;
    std::optional<qint64> minorUnits;  // none: refused
    QString error;
  };
  const QString notANumber = QString::fromUtf8(OpenShiftForm::kNotANumber);
  const QString negative = QString::fromUtf8(OpenShiftForm::kNegative);
  const QList<Case> cases = {
      {"0", 100, 0, ""},
      {"12.5", 100, 1250, ""},
      {" 12.50 ", 100, 1250, ""},
      {"1,234.50", 100, 123450, ""},
      {"1.005", 1000, 1005, ""},  // through floating point this is 1004
      {"0.015", 100, 2, ""},      // half away from zero
      {"abc", 100, std::nullopt, notANumber},
      {"12.5.1", 100, std::nullopt, notANumber},
      {"1e3", 100, std::nullopt, notANumber},
      {"-5", 100, std::nullopt, negative},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cash.toStdString());
    FakeAppServices app;
    app.settings.multiplier = c.multiplier;
    OpenShiftForm form;
    form.setServices(&app.services);
    QSignalSpy submitted(&form, &FormController::submitted);
    form.openingCash()->setText(c.cash);
    form.openingNotes()->setText("  till float  ");
    EXPECT_EQ(await(form.submitTask()), c.minorUnits.has_value());
    EXPECT_EQ(form.openingCash()->error(), c.error);
    EXPECT_EQ(submitted.size(), c.minorUnits ? 1 : 0);
    if (c.minorUnits) {
      EXPECT_EQ(form.request()["openingCash"].toLongLong(), *c.minorUnits);
      EXPECT_EQ(form.request()["note"], "till float");
    } else {
      EXPECT_TRUE(form.request().isEmpty());
    }
  }
}

TEST(OpenShiftFormTest, DirtyCanSubmitAndErrorsFollowTheFields) {
  OpenShiftForm form;
  EXPECT_FALSE(form.dirty());
  EXPECT_TRUE(form.canSubmit());  // "0" is there from the start
  form.openingCash()->setText("");
  EXPECT_TRUE(form.dirty());
  EXPECT_FALSE(form.canSubmit());  // a required field is blank
  form.openingCash()->setText("x");
  EXPECT_FALSE(await(form.submitTask()));
  EXPECT_TRUE(form.openingCash()->hasError());
  form.openingCash()->setText("x1");  // editing clears the error that spoke of the old text
  EXPECT_FALSE(form.openingCash()->hasError());
  form.openingCash()->setText("0");
  EXPECT_FALSE(form.dirty());
  form.openingNotes()->setText("n");
  EXPECT_TRUE(form.dirty());
  form.openingNotes()->markClean();
  EXPECT_FALSE(form.dirty());
}

// A form whose sending waits for the server: one submission at a time, and a
// refusal becomes the form's error while the typed text stays.
class SlowForm : public FormController {
 public:
  SlowForm() { name = addField("name", "", FormField::Need::required); }
  FormField* name;
  Completer<void> gate;
  bool refuse = false;

 protected:
  Task<void> send() override {
    co_await gate.task();
    if (refuse) throw GeneralError("Name already taken");
  }
};

TEST(FormTest, OneSubmissionAtATimeAndRefusalsKeepTheInput) {
  SlowForm form;
  form.name->setText("Olivia");
  form.refuse = true;
  Task<bool> first = form.submitTask();
  EXPECT_TRUE(form.submitting());
  EXPECT_FALSE(form.canSubmit());
  EXPECT_FALSE(await(form.submitTask()));  // the second press does nothing
  form.gate.complete();
  EXPECT_FALSE(await(first));
  EXPECT_EQ(form.formError(), "Name already taken");
  EXPECT_EQ(form.name->text(), "Olivia");
  EXPECT_FALSE(form.submitting());
}

}  // namespace
