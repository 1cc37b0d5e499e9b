// A new options record's values, the table's lookup and the registered
// record.
#include "app/app_options.h"

#include <atomic>
#include <string_view>
#include <type_traits>

#include "app/option_table.h"

namespace {
// Fills a new record from the option table's rows and hands out one shared record through an
// atomic pointer. Until a record is registered, CurrentOptions answers with a constant one built
// from the same rows.
std::atomic<const AppOptions*> g_options{nullptr};
}  // namespace

AppOptions::AppOptions() {
  ForEachOption([](const OptionRow& row,
                   auto& field) { field = static_cast<std::remove_cvref_t<decltype(field)>>(row.defaultValue); },
                *this);
}

OptionRow FindOption(const char* key) {
  // A key that no row carries returns this value-initialized row.
  OptionRow found{};
  ForEachOption(
      [&](const OptionRow& row, const auto&) {
        if (std::string_view(row.key) == key) found = row;
      },
      CurrentOptions());
  return found;
}

const AppOptions& CurrentOptions() {
  static const AppOptions defaults;
  const AppOptions* options = g_options.load();
  return options ? *options : defaults;
}

// Only the address is stored, so the record must outlive its registration.
void SetCurrentOptions(const AppOptions* options) { g_options.store(options); }
