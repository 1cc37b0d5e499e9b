// Image packs written by ImageMagick decode to the same size as
// ImageMagick's own decode of them, and to the same picture once its decode
// is given the luma factor and highlight curve that it leaves out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "document/load_errors.h"
#include "readers/pcd_decoder.h"
#include "readers/pcd_ycc.h"
#include "tests/support/test_env.h"

namespace {

bool RunShell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

bool ConvertWritesPhotoCd() {
  return RunShell("command -v convert") && RunShell("convert -list format | grep -E '^ *PCD\\*? +PCD +rw'");
}

struct Ppm {
  int width = 0;
  int height = 0;
  std::string rgb;
};

Ppm ReadPpm(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream s;
  s << file.rdbuf();
  const std::string bytes = s.str();
  Ppm ppm;
  int maxValue = 0;
  int offset = 0;
  if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &ppm.width, &ppm.height, &maxValue, &offset) != 3 ||
      maxValue != 255) {
    return {};
  }
  ppm.rgb = bytes.substr(static_cast<std::size_t>(offset) + 1);
  return ppm;
}

double Correlation(const BYTE* a, const std::string& b, int channel, std::size_t pixels) {
  double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
  for (std::size_t i = 0; i < pixels; ++i) {
    const double x = a[3 * i + channel];
    const double y = static_cast<unsigned char>(b[3 * i + channel]);
    sa += x;
    sb += y;
    saa += x * x;
    sbb += y * y;
    sab += x * y;
  }
  const double n = static_cast<double>(pixels);
  const double cov = sab / n - sa / n * (sb / n);
  return cov / std::sqrt((saa / n - sa * sa / n / n) * (sbb / n - sb * sb / n / n));
}

TEST(PcdImageMagick, PacksWrittenByImageMagickMatchItsDecode) {
  if (!ConvertWritesPhotoCd()) GTEST_SKIP() << "ImageMagick's convert with Photo CD writing is not installed";
  testing_support::TempHome home;
  struct Case {
    const char* source;  // convert's description of the picture
    int width, height;   // as decoded on a 1280 x 1024 screen
  } cases[] = {
      {"-size 768x512 -seed 5 plasma:fractal -blur 0x2", 768, 512},
      // Taller than wide: stored on its side, turned back when decoded.
      {"-size 512x768 gradient:red-blue", 512, 768},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const std::string pcd = home.Path("written.pcd").string();
    const std::string ppm = home.Path("theirs.ppm").string();
    ASSERT_TRUE(RunShell("convert " + std::string(c.source) + " '" + pcd + "'"));
    ASSERT_TRUE(RunShell("convert '" + pcd + "' '" + ppm + "'"));
    const Ppm theirs = ReadPpm(ppm);

    char message[kLoadMessageLength] = "";
    const auto ours = DecodePhotoCd(pcd.c_str(), 1280, 1024, false, message);
    ASSERT_TRUE(ours) << message;
    ASSERT_EQ(ours->width, c.width);
    ASSERT_EQ(ours->height, c.height);
    ASSERT_EQ(theirs.width, c.width);
    ASSERT_EQ(theirs.height, c.height);

    const std::size_t pixels = static_cast<std::size_t>(c.width) * c.height;
    for (int channel = 0; channel < 3; ++channel) {
      EXPECT_GT(Correlation(ours->pixels, theirs.rgb, channel, pixels), 0.97) << channel;
    }
    // ImageMagick delivers the sums without the 1.3584 luma factor and the
    // highlight curve; with them its decode is ours within rounding.
    const YccTables& tables = GetYccTables();
    double total = 0;
    int largest = 0;
    for (std::size_t i = 0; i < 3 * pixels; ++i) {
      const int scaled = static_cast<int>(std::lround(static_cast<unsigned char>(theirs.rgb[i]) * 1.3584));
      const int d = std::abs(int{HighlightCurve(tables, scaled)} - int{ours->pixels[i]});
      total += d;
      largest = std::max(largest, d);
    }
    EXPECT_LT(total / (3.0 * pixels), 1.5);
    EXPECT_LE(largest, 10);
  }
}

}  // namespace
