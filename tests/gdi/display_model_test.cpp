// The display model expected before Qt has reached the window system, told
// from the environment alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/gdi/surface_dc.h"

namespace {

// Sets the variables a case names (empty: unset) and puts back what was there.
class Environment {
 public:
  explicit Environment(const std::vector<std::pair<const char*, const char*>>& values) {
    for (const auto& [name, value] : values) {
      const char* before = std::getenv(name);
      saved_.push_back({name, before ? std::optional<std::string>(before) : std::nullopt});
      if (*value) {
        ::setenv(name, value, 1);
      } else {
        ::unsetenv(name);
      }
    }
  }
  ~Environment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name, value->c_str(), 1);
      } else {
        ::unsetenv(name);
      }
    }
  }
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(ExpectedDisplayModel, XIsTrueColourOf24BitsWaylandOf32AndAnythingElseCannotBeTold) {
  struct Case {
    const char* platform;
    const char* display;
    const char* session;
    const char* wayland;
    const char* setting;
    int bits;  // 0: none expected
  };
  const Case cases[] = {
      {"", ":0", "", "", "", 24},
      {"xcb", ":0", "wayland", "wayland-0", "", 24},  // told to use X
      {"", ":0", "x11", "", "32", 32},
      {"", ":0", "", "", "16", 16},
      {"", ":0", "", "", "8", 0},                  // a palette display needs the screen's palette
      {"", "", "", "", "", 0},                     // no X display
      {"", ":0", "wayland", "wayland-0", "", 32},  // Qt prefers Wayland there
      {"", "", "wayland", "wayland-0", "16", 16},
      {"wayland", "", "", "wayland-1", "", 32},
      {"wayland-egl;xcb", ":0", "", "wayland-0", "", 32},  // the list's first
      {"xcb;wayland", ":0", "wayland", "wayland-0", "", 24},
      {"wayland", ":0", "", "", "", 0},  // no Wayland display
      {"", ":0", "wayland", "", "", 0},
      {"", "", "wayland", "wayland-0", "8", 0},
      {"offscreen", ":0", "", "", "", 0},
  };
  for (const Case& c : cases) {
    Environment environment({{"QT_QPA_PLATFORM", c.platform},
                             {"DISPLAY", c.display},
                             {"XDG_SESSION_TYPE", c.session},
                             {"WAYLAND_DISPLAY", c.wayland}});
    const std::optional<DisplayModel> model = ExpectedDisplayModel(c.setting);
    const std::string name = std::string(c.platform) + "|" + c.display + "|" + c.session + "|" + c.setting;
    if (c.bits == 0) {
      EXPECT_FALSE(model) << name;
    } else {
      ASSERT_TRUE(model) << name;
      EXPECT_EQ(model->bitsPerPixel, c.bits) << name;
      EXPECT_FALSE(model->hasPalette) << name;
    }
  }
}

}  // namespace
