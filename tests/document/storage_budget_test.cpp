// One budget for the storage of every open picture together.
#include "document/storage_budget.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/load_errors.h"
#include "document/load_jpeg.h"
#include "tests/document/document_test_util.h"
#include "tests/support/jpeg_writer.h"
#include "tests/support/test_env.h"

using namespace doc_test;

namespace {

// Sets the budget while it lives.
struct BudgetGuard {
  explicit BudgetGuard(std::int64_t bytes) { SetPictureStorageBudget(bytes); }
  ~BudgetGuard() { SetPictureStorageBudget(0); }
};

TEST(StorageBudget, PicturesOpenUntilTheNextWouldPassTheBudgetOfAllTogether) {
  testing_support::TempHome home;
  const std::string path =
      home.WriteFile("photo.jpg", testing_support::EncodeJpeg(testing_support::PhotoLikePicture(97, 61)));
  for (const DisplayModel& model : {DisplayModel::Rgb32(), DisplayModel::Palette8()}) {
    DisplayGuard display(model);
    const std::int64_t before = PictureStorageInUse();
    const std::int64_t each = model.bitsPerPixel == 8 ? 100 * 61 : 97 * 4 * 61;
    BudgetGuard budget(3 * each + each / 2);
    std::vector<std::unique_ptr<DirectLoad>> open;
    for (int i = 0; i < 3; ++i) {
      open.push_back(std::make_unique<DirectLoad>(path));
      ASSERT_TRUE(LoadJpeg(path.c_str(), &open.back()->context, open.back()->dc)) << LoadMessageBuffer();
    }
    EXPECT_EQ(PictureStorageInUse(), before + 3 * each);
    DirectLoad fourth(path);
    EXPECT_FALSE(LoadJpeg(path.c_str(), &fourth.context, fourth.dc));
    EXPECT_STREQ(LoadMessageBuffer(), "Not enough memory for a picture of 97x61 pixels");
    EXPECT_EQ(fourth.image.m_pBitmapInfo, nullptr);
    EXPECT_EQ(PictureStorageInUse(), before + 3 * each);
    // A closed picture gives its storage back.
    open.pop_back();
    DirectLoad again(path);
    EXPECT_TRUE(LoadJpeg(path.c_str(), &again.context, again.dc)) << LoadMessageBuffer();
    open.clear();
    again.image.Release();
    EXPECT_EQ(PictureStorageInUse(), before);
  }
}

// Three 65500x8190 pictures (2.1 GB of device bitmap each, within the limit
// for one) never pass the budget together, nor does any one pass it alone.
TEST(StorageBudget, TheSystemBudgetLeavesAReserveAndHoldsThreeHugePicturesTogether) {
  const std::int64_t available = AvailableMemoryBytes();
  ASSERT_GT(available, 0);
  EXPECT_LE(BudgetFromAvailable(available), available - (available / 4));
  EXPECT_EQ(BudgetFromAvailable(std::int64_t{256} << 20), 0);
  const std::int64_t huge = std::int64_t{65500} * 4 * 8190;
  int granted = 0;
  while (granted < 3 && ReservePictureStorage(huge)) ++granted;
  EXPECT_LE(PictureStorageInUse(), BudgetFromAvailable(available) + (std::int64_t{64} << 20));
  for (int i = 0; i < granted; ++i) ReturnPictureStorage(huge);
}

}  // namespace
