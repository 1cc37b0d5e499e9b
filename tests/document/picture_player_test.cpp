// PicturePlayer: frames composed into the picture's own storage on 24- and
// 32-bit displays and, through the first frame's palette, on a palette
// display; frame times measured from when a frame was shown, held and
// resumed; pictures that do not play.
#include "document/picture_player.h"

#include <gtest/gtest.h>

#include "readers/canvas_pixels.h"
#include "readers/gif_animation.h"
#include "readers/gif_reader.h"
#include "readers/loaders.h"
#include "tests/document/document_test_util.h"
#include "tests/support/gif_writer.h"
#include "tests/support/memory_sink.h"
#include "tests/support/test_env.h"

using namespace testing_support;

namespace {

PictureBytes BytesOf(const std::string& s) {
  return PictureBytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

std::vector<GifColor> Ramp(int n, int shift) {
  std::vector<GifColor> map;
  for (int i = 0; i < n; i++) {
    map.push_back({static_cast<std::uint8_t>(i * 16 + shift), static_cast<std::uint8_t>(255 - i * 16),
                   static_cast<std::uint8_t>((i * 40 + shift) & 255)});
  }
  return map;
}

GifFrameSpec Frame(int left, int top, int width, int height, int disposal, int seed) {
  GifFrameSpec f;
  f.left = left;
  f.top = top;
  f.width = width;
  f.height = height;
  for (int i = 0; i < width * height; i++) f.values.push_back(static_cast<std::uint8_t>((i / 3 + seed) % 16));
  f.disposal = disposal;
  f.delay = 10;
  return f;
}

// Three frames, the later ones with colour maps of their own.
std::string Animation() {
  GifFrameSpec second = Frame(2, 1, 6, 5, 3, 1);
  second.localMap = Ramp(16, 9);
  GifFrameSpec third = Frame(4, 3, 5, 4, 2, 2);
  third.localMap = Ramp(16, 100);
  third.transparent = 3;
  return MakeAnimatedGif(12, 9, Ramp(16, 0), {Frame(0, 0, 12, 9, 1, 0), second, third}, 0);
}

// The frames as red, green, blue, as the frame source composes them.
std::vector<std::vector<std::uint8_t>> ReferenceFrames(const std::string& gif, int count) {
  MemorySink still;
  EXPECT_TRUE(DecodeGif(BytesOf(gif), still));
  std::vector<std::uint8_t> canvas = still.pixels;
  std::vector<std::vector<std::uint8_t>> frames{canvas};
  auto source = OpenGifAnimation(BytesOf(gif));
  TrueColorPixels rgb(false, 3);
  for (int i = 1; i < count; i++) {
    EXPECT_TRUE(source->ShowNext({canvas.data(), 3 * std::ptrdiff_t{still.width}, 3, still.width, still.height}, rgb));
    frames.push_back(canvas);
  }
  return frames;
}

// The picture as the display shows it, red, green, blue.
std::vector<std::uint8_t> Shown(const LoadedImage& image) {
  if (image.m_hBitmap) return doc_test::BitmapRgb(image.m_hBitmap, image.m_nWidth, image.m_nHeight);
  std::vector<std::uint8_t> rgb;
  for (std::uint8_t i : doc_test::PaletteIndices(image)) {
    const RGBQUAD& q = image.m_pBitmapInfo->bmiColors[i];
    rgb.insert(rgb.end(), {q.rgbRed, q.rgbGreen, q.rgbBlue});
  }
  return rgb;
}

// On a palette display, each colour through the nearest entry of the palette.
std::vector<std::uint8_t> ThroughPalette(const std::vector<std::uint8_t>& rgb, const LoadedImage& image) {
  std::vector<NearestPalettePixels::Color> palette;
  for (LONG i = 0; i < image.m_nPaletteColors; i++) {
    const RGBQUAD& q = image.m_pBitmapInfo->bmiColors[i];
    palette.push_back({q.rgbRed, q.rgbGreen, q.rgbBlue});
  }
  NearestPalettePixels nearest(palette);
  std::vector<std::uint8_t> indices(rgb.size() / 3);
  nearest.MapRow(rgb.data(), static_cast<std::uint32_t>(indices.size()), indices.data());
  std::vector<std::uint8_t> out;
  for (std::uint8_t i : indices) out.insert(out.end(), {palette[i].r, palette[i].g, palette[i].b});
  return out;
}

TEST(PicturePlayer, ComposesEveryFrameIntoThePicturesStorageOnEachDisplay) {
  TempHome home;
  const std::string gif = Animation();
  const std::string path = home.WriteFile("anim.gif", gif);
  const auto reference = ReferenceFrames(gif, 7);
  for (const DisplayModel& model : {DisplayModel::Rgb32(), DisplayModel::Rgb24(), DisplayModel::Palette8()}) {
    SCOPED_TRACE(model.bitsPerPixel);
    doc_test::DisplayGuard guard(model);
    doc_test::DirectLoad load(path);
    ASSERT_TRUE(LoadGif(path.c_str(), &load.context, load.dc));
    load.image.m_nState = kImageLoaded;
    const bool palette = load.image.m_hBitmap == nullptr;
    std::vector<RGBQUAD> colors;
    if (palette) colors.assign(load.image.m_pBitmapInfo->bmiColors, load.image.m_pBitmapInfo->bmiColors + 256);
    const HPALETTE systemPalette = load.image.m_hPalette;
    EXPECT_EQ(Shown(load.image), palette ? ThroughPalette(reference[0], load.image) : reference[0]);

    auto player = PicturePlayer::Open(&load.image, 1000);
    ASSERT_TRUE(player);
    DWORD now = 1000;
    // Two rounds: the first frame comes back as the still showed it.
    for (std::size_t f = 1; f < reference.size(); f++) {
      now += 100;
      ASSERT_TRUE(player->Advance(now)) << "frame " << f;
      EXPECT_EQ(Shown(load.image), palette ? ThroughPalette(reference[f], load.image) : reference[f]) << "frame " << f;
    }
    EXPECT_EQ(reference[3], reference[0]);
    EXPECT_EQ(player->FramesShown(), 6u);
    if (palette) {
      // The palette realized for the first frame is the one every frame uses.
      EXPECT_EQ(load.image.m_hPalette, systemPalette);
      EXPECT_EQ(0, std::memcmp(colors.data(), load.image.m_pBitmapInfo->bmiColors, 256 * sizeof(RGBQUAD)));
    }
    player.reset();
  }
}

TEST(PicturePlayer, FrameTimesRunFromWhenTheFrameWasShownAndStopWhileHeld) {
  TempHome home;
  const std::string path = home.WriteFile("anim.gif", Animation());
  doc_test::DisplayGuard guard(DisplayModel::Rgb32());
  doc_test::DirectLoad load(path);
  ASSERT_TRUE(LoadGif(path.c_str(), &load.context, load.dc));
  load.image.m_nState = kImageLoaded;
  auto player = PicturePlayer::Open(&load.image, 5000);
  ASSERT_TRUE(player);
  EXPECT_EQ(player->MillisecondsToNext(5030), 70);
  EXPECT_FALSE(player->Advance(5099));
  EXPECT_TRUE(player->Advance(5130));  // shown late: the next delay counts from here
  EXPECT_EQ(player->MillisecondsToNext(5200), 30);
  player->Hold(5160);  // 30 ms of the frame's 100 were shown
  EXPECT_EQ(player->MillisecondsToNext(9000), 70);
  EXPECT_FALSE(player->Advance(9000));  // resumed with 70 ms left
  EXPECT_FALSE(player->Advance(9069));
  EXPECT_TRUE(player->Advance(9070));
}

TEST(PicturePlayer, PicturesThatDoNotPlay) {
  TempHome home;
  doc_test::DisplayGuard guard(DisplayModel::Rgb32());
  const std::string still = home.WriteFile("still.gif", MakeAnimatedGif(4, 4, Ramp(16, 0), {Frame(0, 0, 4, 4, 1, 0)}));
  const std::string anim = home.WriteFile("anim.gif", Animation());
  doc_test::DirectLoad one(still);
  ASSERT_TRUE(LoadGif(still.c_str(), &one.context, one.dc));
  one.image.m_nState = kImageLoaded;
  EXPECT_FALSE(PicturePlayer::Open(&one.image, 0)) << "one image";
  doc_test::DirectLoad notLoaded(anim);
  EXPECT_FALSE(PicturePlayer::Open(&notLoaded.image, 0)) << "not decoded";
  // The file rewritten since its decode, to a picture of another size.
  doc_test::DirectLoad changed(anim);
  ASSERT_TRUE(LoadGif(anim.c_str(), &changed.context, changed.dc));
  changed.image.m_nState = kImageLoaded;
  home.WriteFile("anim.gif", MakeAnimatedGif(5, 5, Ramp(16, 0), {Frame(0, 0, 5, 5, 1, 0), Frame(0, 0, 5, 5, 1, 1)}));
  EXPECT_FALSE(PicturePlayer::Open(&changed.image, 0)) << "rewritten";
}

}  // namespace
