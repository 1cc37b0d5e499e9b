// The program's resources as the platform finds them by number: strings,
// menus, accelerator tables, bitmaps (the toolbar strip), icons and dialog
// templates. res/ declares them in C++ tables and registers them at start-up
// (its RegisterResources(), called by main before AfxWinMain and by tests);
// images live in res/resources.qrc. Because the program is a static library,
// RegisterResources must call Q_INIT_RESOURCE(resources) so that the images
// are linked in.
//
//   RegisterStrings({{57601, "Open an existing picture\nOpen"}, ...});
//   RegisterMenu(128, {Popup("&File", {Item("&Open...\tCtrl+O", 57601), Separator(), ...}), ...});
//   RegisterAccelerators(128, {{"Ctrl+O", 57601}, {"F9", 32775}});
//   RegisterBitmap(128, ":/res/toolbar.png", 16, 15);
//   RegisterIcon(128, ":/res/icons/miravel.png");
//   RegisterDialogTemplate(100, [](QWidget* dialog) { static Ui::AboutDialog ui; ui.setupUi(...); });
//
// Dialog templates are Qt Designer files turned into code (ui_*.h); every
// control the program reaches gets the dynamic property "id" (an int, the
// control id of the resource header). A radio group is the radio buttons
// with consecutive ids from its first one; give each group its own parent
// or QButtonGroup so that the groups stay apart.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/kernel/wintypes.h"

class QWidget;

// ---- Strings ---------------------------------------------------------------------
void RegisterString(UINT id, const std::string& text);
void RegisterStrings(std::initializer_list<std::pair<UINT, const char*>> strings);
// FALSE (and an empty text) for an id with no string.
BOOL LoadString(UINT id, std::string& text);
std::string LoadStringResource(UINT id);
// A command's prompt (the text before "\n") and tooltip (the text after it).
std::string CommandPrompt(UINT id);
std::string CommandTooltip(UINT id);

// ---- Menus ------------------------------------------------------------------------
struct MenuItem {
  std::string text;  // "&Open...\tCtrl+O": the part after the tab is the shown accelerator
  UINT id = 0;       // 0 for a popup or a separator
  bool separator = false;
  std::vector<MenuItem> popup;  // the items of a popup
};
inline MenuItem Item(const std::string& text, UINT id) { return MenuItem{text, id, false, {}}; }
inline MenuItem Separator() { return MenuItem{"", 0, true, {}}; }
inline MenuItem Popup(const std::string& text, std::vector<MenuItem> items) {
  return MenuItem{text, 0, false, std::move(items)};
}
void RegisterMenu(UINT id, std::vector<MenuItem> popups);
// Null when the menu is not registered.
const std::vector<MenuItem>* FindMenu(UINT id);

// ---- Accelerators -------------------------------------------------------------------
struct Accelerator {
  std::string key;  // a key sequence as Qt reads it: "Ctrl+O", "F9"
  UINT id = 0;
};
void RegisterAccelerators(UINT id, std::vector<Accelerator> table);
const std::vector<Accelerator>* FindAccelerators(UINT id);

// ---- Bitmaps and icons ------------------------------------------------------------------
struct BitmapResource {
  std::string path;     // a Qt resource path (":/...") or a file
  int imageWidth = 16;  // one image of a strip
  int imageHeight = 15;
};
void RegisterBitmap(UINT id, const std::string& path, int imageWidth = 16, int imageHeight = 15);
const BitmapResource* FindBitmap(UINT id);
void RegisterIcon(UINT id, const std::string& path);
// Empty when there is none.
std::string FindIconPath(UINT id);

// ---- Dialog templates ---------------------------------------------------------------------
// Builds the template's controls into `dialog` (a QDialog for dialogs, a
// QWidget for property pages); the dialog's caption is its window title.
using DialogTemplateBuilder = std::function<void(QWidget* dialog)>;
void RegisterDialogTemplate(UINT id, DialogTemplateBuilder builder);
const DialogTemplateBuilder* FindDialogTemplate(UINT id);

// Forgets every resource (tests).
void ClearResources();
