// The per-user profile store: one INI file under the user's config folder,
// holding what the reference platform kept in the registry.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/kernel/kernel.h"
#include "platform/kernel/profile_file.h"

namespace {

std::string ConfigHome() {
  // Only an absolute XDG_CONFIG_HOME counts; otherwise ~/.config.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') return xdg;
  if (const char* home = std::getenv("HOME"); home && home[0] != '\0') return std::string(home) + "/.config";
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
    return std::string(entry->pw_dir) + "/.config";
  return ".config";
}

// The store lives in the user's own folder, where dotfile managers keep it
// as a link to the real file: writes go through the link.
constexpr auto kStoreLinks = kernel_internal::ProfileLinks::kFollow;

}  // namespace

void ProfileStore::Open(const std::string& registryKey, const std::string& profileName) {
  m_fileName = ConfigHome() + "/" + registryKey + "/" + profileName + ".ini";
}

int ProfileStore::GetInt(const std::string& section, const std::string& key, int defaultValue) const {
  if (!IsOpen()) return defaultValue;
  const auto text = kernel_internal::ReadProfileValue(m_fileName, kStoreLinks, section, key);
  if (!text) return defaultValue;
  // A value that is not a stored integer cannot be read, which gives the default.
  return kernel_internal::ParseStoredInt(*text).value_or(defaultValue);
}

std::string ProfileStore::GetString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue) const {
  if (!IsOpen()) return defaultValue;
  return kernel_internal::ReadProfileValue(m_fileName, kStoreLinks, section, key).value_or(defaultValue);
}

bool ProfileStore::WriteInt(const std::string& section, const std::string& key, int value) {
  return WriteString(section, key, std::to_string(value));
}

bool ProfileStore::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  if (!IsOpen()) return false;
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(m_fileName).parent_path(), error);
  if (error) return false;
  return kernel_internal::WriteProfileValue(m_fileName, kStoreLinks, section, key, value);
}

bool ProfileStore::DeleteValue(const std::string& section, const std::string& key) {
  if (!IsOpen()) return false;
  // A value that is not there is gone already; the file is not touched.
  if (!kernel_internal::ReadProfileValue(m_fileName, kStoreLinks, section, key)) return true;
  return kernel_internal::WriteProfileValue(m_fileName, kStoreLinks, section, key, std::nullopt);
}
