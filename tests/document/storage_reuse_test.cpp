// A picture let go hands its device bitmap to the next picture of its size
// decoded: the same pixels a fresh bitmap gets, black where
// no row came, and the budget counting the storage once.
#include "document/storage_reuse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "document/storage_budget.h"
#include "readers/jpeg_reader.h"
#include "tests/document/document_test_util.h"
#include "tests/support/jpeg_writer.h"
#include "tests/support/test_env.h"

using namespace doc_test;
using testing_support::EncodeJpeg;
using testing_support::PhotoLikePicture;

namespace {

// Loads `path` into `picture` through `load`'s context.
void LoadInto(DirectLoad& load, LoadedImage& picture, const std::string& path) {
  load.context.m_pImage = &picture;
  load.context.m_nRowsDone = -1;
  ASSERT_TRUE(LoadJpeg(path.c_str(), &load.context, load.dc));
  load.context.m_pImage = &load.image;
}

TEST(StorageReuse, TheNextPictureOfTheSameSizeTakesTheBitmapLetGo) {
  const DisplayModel displays[] = {DisplayModel::Rgb24(), DisplayModel::Rgb32(), DisplayModel::Rgb16()};
  testing_support::TempHome home;
  const std::string first = home.WriteFile("first.jpg", EncodeJpeg(PhotoLikePicture(640, 480, 1)));
  const std::string second = home.WriteFile("second.jpg", EncodeJpeg(PhotoLikePicture(640, 480, 2)));
  const std::string other = home.WriteFile("other.jpg", EncodeJpeg(PhotoLikePicture(480, 640, 3)));
  for (const DisplayModel& display : displays) {
    SCOPED_TRACE(display.bitsPerPixel);
    DisplayGuard guard(display);
    const std::int64_t inUse = PictureStorageInUse();
    DirectLoad fresh(second);
    ASSERT_TRUE(LoadJpeg(second.c_str(), &fresh.context, fresh.dc));
    const auto expected = BitmapRgb(fresh.image.m_hBitmap, 640, 480);

    DirectLoad load(first);
    LoadedImage a(first), b(second), c(other);
    LoadInto(load, a, first);
    const HBITMAP bitmap = a.m_hBitmap;
    const std::int64_t held = PictureStorageInUse();
    ReleaseKeepingStorage(&a);
    EXPECT_FALSE(a.m_bHasPixels);
    EXPECT_EQ(PictureStorageInUse(), held);  // the spare stays counted

    LoadInto(load, b, second);
    EXPECT_EQ(b.m_hBitmap, bitmap);
    EXPECT_EQ(PictureStorageInUse(), held);
    EXPECT_TRUE(BitmapRgb(b.m_hBitmap, 640, 480) == expected);

    // Another size: a bitmap of its own, the spare freed.
    ReleaseKeepingStorage(&b);
    LoadInto(load, c, other);
    ASSERT_NE(c.m_hBitmap, nullptr);
    EXPECT_EQ(PictureStorageInUse(),
              inUse + PictureStorageBytes(load.dc, 480, 640, true) + PictureStorageBytes(fresh.dc, 640, 480, true));

    // A decode stopped before its first row leaves a taken bitmap black.
    ReleaseKeepingStorage(&c);
    LoadedImage e(other);
    load.context.m_bAbort = TRUE;
    LoadInto(load, e, other);
    load.context.m_bAbort = FALSE;
    const auto black = BitmapRgb(e.m_hBitmap, 480, 640);
    EXPECT_EQ(std::count(black.begin(), black.end(), 0), static_cast<std::ptrdiff_t>(black.size()));

    e.Release();
    DropSpareStorage();
    fresh.image.Release();
    EXPECT_EQ(PictureStorageInUse(), inUse);
  }
}

}  // namespace
