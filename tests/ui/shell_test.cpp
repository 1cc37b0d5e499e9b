// The desktop registration files and the single-instance open request.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "platform/ui/open_request.h"
#include "platform/ui/shell_registration.h"
#include "tests/support/test_env.h"

namespace {

std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ShellRegistration, DesktopEntryInTheDataHome) {
  testing_support::TempHome home;
  DesktopEntry entry;
  entry.name = "Miravel";
  entry.exec = QuoteExecArgument("/opt/my apps/mira$vel") + " %f";
  entry.mimeTypes = {"image/jpeg", "image/gif", "image/bmp", "image/x-photo-cd"};
  ASSERT_TRUE(WriteDesktopEntry(entry));
  const std::string text = Read(home.DataHome() / "applications/miravel.desktop");
  EXPECT_NE(text.find("[Desktop Entry]\nType=Application\nName=Miravel\n"), std::string::npos) << text;
  // Quoted for the Exec rules, then the backslash escaped for the file.
  EXPECT_NE(text.find("Exec=\"/opt/my apps/mira\\\\$vel\" %f\n"), std::string::npos) << text;
  EXPECT_NE(text.find("MimeType=image/jpeg;image/gif;image/bmp;image/x-photo-cd;\n"), std::string::npos) << text;
  EXPECT_EQ(MimeTypeForExtension(".PCD"), "image/x-photo-cd");
  EXPECT_EQ(MimeTypeForExtension(".jpg"), "image/jpeg");
  EXPECT_EQ(MimeTypeForExtension(".txt"), "");
}

TEST(ShellRegistration, DefaultsOnlyWhereNoneIsSet) {
  testing_support::TempHome home;
  const auto list = home.ConfigHome() / "mimeapps.list";
  {
    std::ofstream out(list);
    out << "[Added Associations]\nimage/png=viewer.desktop;\n\n[Default Applications]\nimage/jpeg=other.desktop;\n"
           "image/gif=\n";
  }
  for (const char* type : {"image/jpeg", "image/gif", "image/bmp", "image/x-photo-cd"}) {
    EXPECT_TRUE(SetDefaultApplicationIfUnset(type, "miravel.desktop")) << type;
  }
  EXPECT_EQ(GetDefaultApplication("image/jpeg"), "other.desktop");   // kept
  EXPECT_EQ(GetDefaultApplication("image/gif"), "miravel.desktop");  // was empty
  EXPECT_EQ(GetDefaultApplication("image/bmp"), "miravel.desktop");
  EXPECT_EQ(GetDefaultApplication("image/x-photo-cd"), "miravel.desktop");
  const std::string text = Read(list);
  EXPECT_NE(text.find("[Added Associations]\nimage/png=viewer.desktop;\n"), std::string::npos) << text;
  EXPECT_NE(text.find("image/gif=miravel.desktop;\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("image/gif=\n"), std::string::npos) << text;

  // No file yet: the section is made.
  testing_support::TempHome fresh;
  EXPECT_TRUE(SetDefaultApplicationIfUnset("image/bmp", "miravel.desktop"));
  EXPECT_EQ(Read(fresh.ConfigHome() / "mimeapps.list"), "[Default Applications]\nimage/bmp=miravel.desktop;\n");
}

TEST(ShellRegistration, ALinkedListStaysALink) {
  testing_support::TempHome home;
  const auto list = home.ConfigHome() / "mimeapps.list";
  const auto kept = home.ConfigHome() / "dotfiles" / "mimeapps.list";
  std::filesystem::create_directories(kept.parent_path());
  {
    std::ofstream out(kept);
    out << "[Default Applications]\nimage/png=viewer.desktop;\n";
  }
  // A list kept elsewhere through a link stays a link.
  std::filesystem::create_symlink(kept, list);
  EXPECT_TRUE(SetDefaultApplicationIfUnset("image/gif", "miravel.desktop"));
  EXPECT_TRUE(std::filesystem::is_symlink(list));
  EXPECT_EQ(Read(kept), "[Default Applications]\nimage/png=viewer.desktop;\nimage/gif=miravel.desktop;\n");
}

void PumpUntil(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST(SingleInstance, ASecondStartHandsItsPathToTheFirst) {
  testing_support::TempHome home;
  EXPECT_FALSE(SendOpenRequest("/pics/boat.jpg", 500));  // nobody listens yet
  std::vector<std::string> opened;
  OpenRequestServer server;
  ASSERT_TRUE(server.Start([&](const std::string& path) { opened.push_back(path); }));
  // The socket's folder is the user's alone.
  struct stat info {};
  ASSERT_EQ(::stat(OpenRequestDirectory().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  auto sent = std::async(std::launch::async, [] { return SendOpenRequest("/pics/my \"odd\" photo.jpg"); });
  PumpUntil(
      [&] { return sent.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready && !opened.empty(); });
  EXPECT_TRUE(sent.get());
  EXPECT_EQ(opened, (std::vector<std::string>{"/pics/my \"odd\" photo.jpg"}));

  // While a box or dialog is up, a request waits for it to close.
  {
    QDialog dialog;
    dialog.setModal(true);
    dialog.show();
    auto later = std::async(std::launch::async, [] { return SendOpenRequest("/pics/later.jpg"); });
    PumpUntil([&] { return later.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; });
    EXPECT_TRUE(later.get());
    PumpUntil([] { return false; }, 500);
    EXPECT_EQ(opened.size(), 1u);
    dialog.hide();
    PumpUntil([&] { return opened.size() == 2; });
    EXPECT_EQ(opened.back(), "/pics/later.jpg");
  }

  // A second server cannot take the socket from the running one.
  OpenRequestServer second;
  EXPECT_FALSE(second.Start([](const std::string&) {}));
}

TEST(SingleInstance, NoServiceInAFolderOthersCanEnter) {
  testing_support::TempHome home;
  const auto folder = home.RuntimeDir() / "miravel";
  std::filesystem::create_directories(folder);
  ::chmod(folder.c_str(), 0777);
  EXPECT_EQ(OpenRequestDirectory(), "");
  OpenRequestServer server;
  EXPECT_FALSE(server.Start([](const std::string&) {}));
  EXPECT_FALSE(SendOpenRequest("/pics/boat.jpg", 200));
}

}  // namespace
