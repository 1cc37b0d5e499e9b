// One budget for the storage of every open picture together.
#include "document/storage_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "document/load_errors.h"
#include "readers/jpeg_reader.h"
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

// Three bombs decoding at once (65500x30000 pictures on a palette display,
// 1.97 GB of rows each, within the limit for one) share the budget: with
// room for two and a half, exactly two get their storage.
TEST(StorageBudget, PicturesDecodingAtOnceShareTheBudget) {
  const std::int64_t bomb = std::int64_t{65500} * 30000;
  const std::int64_t before = PictureStorageInUse();
  BudgetGuard budget(before + bomb * 5 / 2);
  std::atomic<int> granted{0};
  std::vector<std::thread> loads;
  for (int i = 0; i < 3; ++i)
    loads.emplace_back([&] {
      if (ReservePictureStorage(bomb)) ++granted;
    });
  for (std::thread& load : loads) load.join();
  EXPECT_EQ(granted.load(), 2);
  EXPECT_EQ(PictureStorageInUse(), before + 2 * bomb);
  for (int i = 0; i < granted.load(); ++i) ReturnPictureStorage(bomb);
}

// The system's budget leaves a quarter of what is available, and at least
// 512 MiB, to everything else.
TEST(StorageBudget, TheSystemBudgetLeavesAReserve) {
  const std::int64_t gib = std::int64_t{1} << 30;
  EXPECT_EQ(BudgetFromAvailable(20 * gib), 15 * gib);
  EXPECT_EQ(BudgetFromAvailable(gib), gib / 2);
  EXPECT_EQ(BudgetFromAvailable(gib / 4), 0);
  EXPECT_GT(AvailableMemoryBytes(), 0);
}

}  // namespace
