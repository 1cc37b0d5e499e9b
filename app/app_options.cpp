// The registered options record.
#include "app/app_options.h"

#include <atomic>

namespace {
// Publishes one options record through an atomic pointer that owns nothing, so the record must
// outlive its registration.
std::atomic<const AppOptions*> g_options{nullptr};
}  // namespace

const AppOptions& CurrentOptions() {
  static const AppOptions defaults;
  const AppOptions* options = g_options.load();
  return options ? *options : defaults;
}

void SetCurrentOptions(const AppOptions* options) { g_options.store(options); }
