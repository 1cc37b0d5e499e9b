// The resource registry: tables by number, filled by res/ at start-up.
#include "platform/ui/resources.h"

#include <map>

namespace {

// Keeps one table per kind of resource, keyed by number, in a single object that the Register...
// functions fill and the lookups read. Registering an id again replaces what it had. Strings and
// icon paths are handed out as copies, while menus, accelerators, bitmaps and dialog templates are
// handed out as pointers into the tables.
struct Registry {
  std::map<UINT, std::string> strings;
  std::map<UINT, std::vector<MenuItem>> menus;
  std::map<UINT, std::vector<Accelerator>> accelerators;
  std::map<UINT, BitmapResource> bitmaps;
  std::map<UINT, std::string> icons;
  std::map<UINT, DialogTemplateBuilder> dialogs;
};

Registry& TheRegistry() {
  static Registry registry;  // UI thread; filled before the windows exist
  return registry;
}

}  // namespace

void RegisterString(UINT id, const std::string& text) { TheRegistry().strings[id] = text; }

void RegisterStrings(std::initializer_list<std::pair<UINT, const char*>> strings) {
  // A null text is stored as an empty string, so LoadString still returns TRUE for that id.
  for (const auto& [id, text] : strings) RegisterString(id, text ? text : "");
}

BOOL LoadString(UINT id, std::string& text) {
  const auto& strings = TheRegistry().strings;
  auto it = strings.find(id);
  if (it == strings.end()) {
    text.clear();
    return FALSE;
  }
  text = it->second;
  return TRUE;
}

std::string LoadStringResource(UINT id) {
  std::string text;
  LoadString(id, text);
  return text;
}

std::string CommandPrompt(UINT id) {
  const std::string text = LoadStringResource(id);
  // Without a line break find gives npos and the whole string is the prompt: "Open a file\nOpen"
  // gives "Open a file", and plain "Open" gives "Open".
  return text.substr(0, text.find('\n'));
}

std::string CommandTooltip(UINT id) {
  const std::string text = LoadStringResource(id);
  const auto newline = text.find('\n');
  return newline == std::string::npos ? std::string() : text.substr(newline + 1);
}

void RegisterMenu(UINT id, std::vector<MenuItem> popups) { TheRegistry().menus[id] = std::move(popups); }

const std::vector<MenuItem>* FindMenu(UINT id) {
  const auto& menus = TheRegistry().menus;
  auto it = menus.find(id);
  // The pointer stays good while other ids are registered, because map nodes do not move.
  // Registering this id again changes the contents behind it.
  return it == menus.end() ? nullptr : &it->second;
}

void RegisterAccelerators(UINT id, std::vector<Accelerator> table) {
  TheRegistry().accelerators[id] = std::move(table);
}

const std::vector<Accelerator>* FindAccelerators(UINT id) {
  const auto& tables = TheRegistry().accelerators;
  auto it = tables.find(id);
  return it == tables.end() ? nullptr : &it->second;
}

void RegisterBitmap(UINT id, const std::string& path, int imageWidth, int imageHeight) {
  TheRegistry().bitmaps[id] = BitmapResource{path, imageWidth, imageHeight};
}

const BitmapResource* FindBitmap(UINT id) {
  const auto& bitmaps = TheRegistry().bitmaps;
  auto it = bitmaps.find(id);
  return it == bitmaps.end() ? nullptr : &it->second;
}

void RegisterIcon(UINT id, const std::string& path) { TheRegistry().icons[id] = path; }

std::string FindIconPath(UINT id) {
  const auto& icons = TheRegistry().icons;
  auto it = icons.find(id);
  return it == icons.end() ? std::string() : it->second;
}

void RegisterDialogTemplate(UINT id, DialogTemplateBuilder builder) { TheRegistry().dialogs[id] = std::move(builder); }

const DialogTemplateBuilder* FindDialogTemplate(UINT id) {
  const auto& dialogs = TheRegistry().dialogs;
  auto it = dialogs.find(id);
  return it == dialogs.end() ? nullptr : &it->second;
}

// Pointers obtained earlier from the Find... functions dangle after this.
void ClearResources() { TheRegistry() = Registry{}; }
