#pragma once
// A test suite whose tests share one shop: `Shop` (a real server with its data
// and the services over it, which take seconds to make) is made before the
// first test of the suite and removed after the last. `Shop` has `services`.
//
// Dialogs left open (by another test of the shared dialog service, or a
// failed one) would outlive their scene and catch the next test's clicks, so
// each test starts and ends with none open.
#include <gtest/gtest.h>

#include "services/app_services.h"
#include "services/ui_service.h"
#include "test_support.h"

namespace rv::test {

template <class Shop>
class SharedShopTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { shop_ = new Shop(); }
  static void TearDownTestSuite() {
    delete shop_;
    shop_ = nullptr;
  }
  void SetUp() override { closeDialogs(); }
  void TearDown() override { closeDialogs(); }

  static inline Shop* shop_ = nullptr;

 private:
  static void closeDialogs() {
    while (shop_ && shop_->services->ui().dialogCount() > 0) shop_->services->ui().closeTopDialog();
    spinFor(50);
  }
};

}  // namespace rv::test
