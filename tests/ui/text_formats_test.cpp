// The text formats the class library reads and writes: template strings,
// file dialog filters, dropped uri lists, open requests and the recent-file
// list's entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/doc_template.h"
#include "platform/ui/drop.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/open_request.h"
#include "platform/ui/recent_file_list.h"
#include "platform/ui/winapp.h"
#include "tests/support/test_env.h"

namespace {

// Seven fields joined by newlines. The leading newline makes field 0 empty, and the two adjacent
// literals join so that the last field reads "Miravel Document".
const char kTemplate[] =
    "\nMirave\nMirave\nImage Files (*.jpg;*.gif,*.pcd,*.bmp)\n.jpg;*.gif;*.pcd;*.bmp\nMiravel.Document\nMiravel "
    "Document";

TEST(TemplateString, SevenFieldsWithAnEmptyWindowTitle) {
  const std::vector<std::string> expected = {"",
                                             "Mirave",
                                             "Mirave",
                                             "Image Files (*.jpg;*.gif,*.pcd,*.bmp)",
                                             ".jpg;*.gif;*.pcd;*.bmp",
                                             "Miravel.Document",
                                             "Miravel Document"};
  // An empty field still counts as present here: index 0 returns true and gives "".
  for (int i = 0; i < 7; ++i) {
    std::string field;
    EXPECT_TRUE(GetTemplateField(kTemplate, i, field)) << i;
    EXPECT_EQ(field, expected[static_cast<size_t>(i)]) << i;
  }
  // The field starts as "x" so that the check can tell a cleared output from one left alone. Index
  // 7 is one past the last field.
  std::string field = "x";
  EXPECT_FALSE(GetTemplateField(kTemplate, 7, field));
  EXPECT_EQ(field, "");

  // The template reports an empty or missing field as absent.
  CMultiDocTemplate docTemplate(129, nullptr, nullptr, nullptr);
  docTemplate.SetDocString(kTemplate);
  EXPECT_FALSE(docTemplate.GetDocString(field, CDocTemplate::windowTitle));
  EXPECT_TRUE(docTemplate.GetDocString(field, CDocTemplate::regFileTypeName));
  EXPECT_EQ(field, "Miravel Document");
  // Three fields only: "", "Only" and "three". The type id lies past the end, which covers the
  // missing case, as the window title above covered the empty one.
  docTemplate.SetDocString("\nOnly\nthree");
  EXPECT_FALSE(docTemplate.GetDocString(field, CDocTemplate::regFileTypeId));
}

TEST(FileDialogFilter, NameShownAsGivenPatternsFromTheList) {
  // The list the standard Open builds: the template's filter, then all files.
  const std::string list = std::string("Image Files (*.jpg;*.gif,*.pcd,*.bmp)") + '\0' + "*.jpg;*.gif;*.pcd;*.bmp" +
                           '\0' + "All Files (*.*)" + '\0' + "*.*" + '\0' + '\0';
  // The parser gets a bare pointer and no length, so only the empty string made by the last two
  // NULs tells it where the list ends.
  const auto filters = ParseFilterList(list.c_str());
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[0].name, "Image Files (*.jpg;*.gif,*.pcd,*.bmp)");
  // The commas in the shown name play no part: the patterns come from the second string of the
  // pair, split at its semicolons.
  EXPECT_EQ(filters[0].patterns, (std::vector<std::string>{"*.jpg", "*.gif", "*.pcd", "*.bmp"}));
  EXPECT_EQ(filters[1].patterns, (std::vector<std::string>{"*.*"}));

  // Matching ignores case and needs the whole ending: "a.jpeg" and "a.jpg.txt" both contain ".jp"
  // but fail, and "jpg" fails for want of a dot.
  struct Case {
    const char* name;
    bool image;
  } cases[] = {{"boat.jpg", true}, {"BOAT.JPG", true}, {"photo.pcd", true},  {"a.bmp", true},
               {"a.gif", true},    {"a.jpeg", false},  {"a.jpg.txt", false}, {"jpg", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(FileNameMatchesFilter(c.name, filters[0].patterns), c.image) << c.name;
    // Each name with a dot must match "*.*". For "jpg", which has none, either answer passes.
    EXPECT_TRUE(FileNameMatchesFilter(c.name, filters[1].patterns) || std::string(c.name) == "jpg") << c.name;
  }
  // The class library's "name|patterns|" form gives the same pairs.
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, "Pictures (*.jpg)|*.jpg; *.JPEG|All|*.*||");
  const auto fromBars = dialog.GetFilters();
  ASSERT_EQ(fromBars.size(), 2u);
  // The blank after the semicolon is dropped, while the pattern keeps its own case. The closing
  // "||" adds no third filter.
  EXPECT_EQ(fromBars[0].patterns, (std::vector<std::string>{"*.jpg", "*.JPEG"}));
}

TEST(DroppedUriList, LocalFilesInDropOrderOthersIgnored) {
  const std::string list =
      "file:///home/ann/b%20oat.jpg\r\n"
      "# a comment\r\n"
      "http://example.invalid/x.jpg\r\n"
      "file://localhost/pics/second.gif\n"
      "file://otherhost/share/far.bmp\n"
      "\n"
      "file:///pics/third.pcd";
  // "%20" is decoded, an empty host and "localhost" both count as this machine, and "otherhost"
  // does not. Lines may end in CRLF or LF, and the last needs no ending at all.
  EXPECT_EQ(LocalPathsFromUriList(list),
            (std::vector<std::string>{"/home/ann/b oat.jpg", "/pics/second.gif", "/pics/third.pcd"}));
  EXPECT_TRUE(LocalPathsFromUriList("").empty());
  EXPECT_TRUE(LocalPathsFromUriList("not a uri at all\n").empty());
  // File names are bytes: UTF-8 or not, they come back as they were.
  EXPECT_EQ(LocalPathsFromUriList("file:///pics/caf%C3%A9.jpg\nfile:///pics/caf%E9.jpg\nfile:///pics/a%00b.jpg\n"),
            (std::vector<std::string>{"/pics/caf\xC3\xA9.jpg", "/pics/caf\xE9.jpg"}));

  HDROP drop = CreateDrop({"/pics/a.jpg", "/pics/longer-name.gif"});
  // The index 0xFFFFFFFF asks for the number of files instead of a name.
  EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0), 2u);
  // With no buffer the call gives the length without the terminator: 6 for "/pics/" and 15 for
  // "longer-name.gif" make 21.
  EXPECT_EQ(DragQueryFileA(drop, 1, nullptr, 0), 21u);
  char small[8];
  EXPECT_EQ(DragQueryFileA(drop, 1, small, sizeof small), 7u);  // cut to the buffer, terminated
  EXPECT_STREQ(small, "/pics/l");
  // Two files have indexes 0 and 1, so 2 is past the end and copies nothing.
  EXPECT_EQ(DragQueryFileA(drop, 2, small, sizeof small), 0u);
  DragFinish(drop);
}

TEST(OpenRequest, RoundTripsAnyPathAndRefusesEverythingElse) {
  // The paths hold the request's own delimiters, and one holds the literal text \x41. Its
  // backslash must itself be escaped, or the path would come back with an "A" in place of those
  // four characters.
  for (const std::string path :
       {"/pics/boat.jpg", "/pics/my photo.jpg", "/pics/quote\"d\\back.jpg", "/pics/)]\"[open(\"x",
        "/pics/tab\there.jpg", "/pics/line\nbreak\x1f\x7f.jpg", "/pics/\\x41.jpg"}) {
    std::string parsed;
    const std::string request = FormatOpenRequest(path);
    // One line of printable text, whatever the path holds.
    EXPECT_EQ(std::count_if(request.begin(), request.end(), [](char c) { return c < 0x20 || c == 0x7F; }), 0) << path;
    ASSERT_TRUE(ParseOpenRequest(request, parsed)) << path;
    EXPECT_EQ(parsed, path);
  }
  std::string parsed;
  // A control byte becomes \x and two hexadecimal digits, so a tab, byte 9, is written \x09.
  EXPECT_EQ(FormatOpenRequest("/a\tb"), "[open(\"/a\\x09b\")]");
  ASSERT_TRUE(ParseOpenRequest("[open(\"/a\\x0Ab\")]", parsed));
  EXPECT_EQ(parsed, "/a\nb");
  // The entry with a NUL inside passes its length of 14, since building the string from the
  // literal alone would stop at the NUL. The last entry is well formed and is refused for its
  // length.
  const std::string refused[] = {
      "",
      "[open(\"\")]",                        // no path
      "[open(\"/a\")]trailing",              // text after the request
      "[open(\"/a\")][open(\"/b\")]",        // two requests
      "[open(\"/a\\n\")]",                   // an escape other than \" \\ and \xHH
      "[open(\"/a\\x41\")]",                 // \xHH for a printable character
      "[open(\"/a\\x00\")]",                 // \xHH for NUL
      "[open(\"/a\\x0\")]",                  // half an escape
      "[open(\"/a\\xg1\")]",                 // not hexadecimal
      "[open(\"/a\tb\")]",                   // a raw tab
      "[open(\"/a)]",                        // unterminated
      "[print(\"/a\")]",                     // another command
      std::string("[open(\"/a\0b\")]", 14),  // a NUL inside
      "[open(\"/a\nb\")]",                   // a control character
      "[open(\"" + std::string(5000, 'a') + "\")]",
  };
  for (const auto& request : refused) {
    // Preset so that a failed parse is seen to clear the output.
    std::string parsed = "untouched";
    EXPECT_FALSE(ParseOpenRequest(request, parsed)) << request.substr(0, 40);
    EXPECT_EQ(parsed, "");
  }
}

// Several paths are the frames of one path each, one after another: a
// single path keeps the request an older start sends.
TEST(OpenRequest, SeveralPathsTravelAsFramesInOneRequest) {
  // The second path imitates the join between two frames. Its quotes are escaped when written, so
  // the parser still finds three paths and not four.
  const std::vector<std::string> paths = {"/pics/a.jpg", "/pics/)][open(\"b\".jpg", "/pics/folder"};
  std::vector<std::string> parsed;
  ASSERT_TRUE(ParseOpenRequest(FormatOpenRequest(paths), parsed));
  EXPECT_EQ(parsed, paths);
  EXPECT_EQ(FormatOpenRequest(std::vector<std::string>{"/a"}), FormatOpenRequest("/a"));
  // Parsing is all or nothing: a good first frame is not kept when what follows is bad, and even a
  // blank between two good frames spoils the request.
  for (const std::string request :
       {"", "[open(\"/a\")]x", "[open(\"/a\")][open(\"\")]", "[open(\"/a\")] [open(\"/b\")]"}) {
    parsed = {"untouched"};
    EXPECT_FALSE(ParseOpenRequest(request, parsed)) << request;
    EXPECT_TRUE(parsed.empty()) << request;
  }
  // The middle argument is only blanks within quotes. It comes to an empty path and is left out,
  // so three arguments give two paths.
  EXPECT_EQ(OpenRequestPathsFromArguments({"/pics/a.jpg", " \" \" ", "\"/pics/my photo.jpg\""}),
            (std::vector<std::string>{"/pics/a.jpg", "/pics/my photo.jpg"}));
}

TEST(OpenRequest, CommandLineBecomesOneCleanAbsolutePath) {
  EXPECT_EQ(OpenRequestPathFromCommandLine("  \"/pics/my photo.jpg\"  "), "/pics/my photo.jpg");
  // Blanks inside an unquoted line do not split it: the whole line is one path.
  EXPECT_EQ(OpenRequestPathFromCommandLine("/pics/my photo.jpg"), "/pics/my photo.jpg");
  EXPECT_EQ(OpenRequestPathFromCommandLine(" \" \" "), "");
  const std::string relative = OpenRequestPathFromCommandLine("pics/boat.jpg");
  EXPECT_EQ(relative, (std::filesystem::current_path() / "pics/boat.jpg").string());
  char arg0[] = "miravel", arg1[] = "my", arg2[] = "photo.jpg";
  char* argv[] = {arg0, arg1, arg2};
  // The program's name is skipped and the rest joined with blanks, so an unquoted file name that
  // was split into arguments is whole again.
  EXPECT_EQ(JoinCommandLine(3, argv), "my photo.jpg");
}

TEST(RecentFileList, FourEntriesNewestFirstStoredAsFile1ToFile4) {
  testing_support::TempHome home;
  CWinApp app("Miravel");
  app.SetRegistryKey("Tarnwick");
  CRecentFileList list(57616, "Recent File List", "File%d", 4);
  // Five paths for four places: the oldest, "/p/1.jpg", drops out.
  for (const char* path : {"/p/1.jpg", "/p/2.jpg", "/p/3.jpg", "/p/4.jpg", "/p/5.jpg"}) list.Add(path);
  EXPECT_EQ(list.Entries(), (std::vector<std::string>{"/p/5.jpg", "/p/4.jpg", "/p/3.jpg", "/p/2.jpg"}));
  list.Add("/p/3.jpg");  // moves up, never twice
  // The path is normalized before it is compared, so this is the entry already on top and the
  // order stays.
  list.Add("/p/./3.jpg");
  EXPECT_EQ(list.Entries(), (std::vector<std::string>{"/p/3.jpg", "/p/5.jpg", "/p/4.jpg", "/p/2.jpg"}));
  // The two new names push out "/p/2.jpg" and then "/p/4.jpg", which leaves "/p/5.jpg" last, as
  // File4 below.
  list.Add("/p/Case.jpg");
  list.Add("/p/case.jpg");  // another file on this system
  EXPECT_EQ(list.GetCount(), 4);
  EXPECT_EQ(list[0], "/p/case.jpg");
  EXPECT_EQ(list[1], "/p/Case.jpg");

  list.WriteList(&app);
  EXPECT_EQ(app.GetProfileString("Recent File List", "File1"), "/p/case.jpg");
  EXPECT_EQ(app.GetProfileString("Recent File List", "File4"), "/p/5.jpg");
  CRecentFileList shorter(57616, "Recent File List", "File%d", 4);
  shorter.Add("/p/only.jpg");
  shorter.WriteList(&app);  // the values past the list go
  // A fresh list, so its entries can only come from the stored profile.
  CRecentFileList read(57616, "Recent File List", "File%d", 4);
  read.ReadList(&app);
  EXPECT_EQ(read.Entries(), (std::vector<std::string>{"/p/only.jpg"}));
  // Getting the fallback back shows that File2 was removed.
  EXPECT_EQ(app.GetProfileString("Recent File List", "File2", "none"), "none");

  CRecentFileList shown(57616, "Recent File List", "File%d", 4);
  shown.Add("/p/R&D.jpg");
  shown.Add("/very/long/folder/name/that/goes/on/and/on/and/on/for/ever/picture.jpg");
  // The number is the index plus one. The ampersand in the name is doubled so that a menu shows it
  // and does not take it as the mark of an access key.
  EXPECT_EQ(shown.GetDisplayName(1), "&2 /p/R&&D.jpg");
  const std::string longName = shown.GetDisplayName(0, 40);
  EXPECT_EQ(longName.substr(0, 3), "&1 ");
  // The limit of 40 covers the path alone. The prefix "&1 " adds three, hence 43.
  EXPECT_LE(longName.size(), 43u);
  EXPECT_NE(longName.find(".../picture.jpg"), std::string::npos) << longName;
}

}  // namespace
