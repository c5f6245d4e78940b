/*
 * Builds and rebuilds the runtime under test. The memory backend is made once and handed to each
 * new runtime, so stored values outlive a restart.
 */
#include "platform/headless/harness.h"

#include "engine/core/log.h"

namespace gm {

Harness::Harness(std::filesystem::path contentDir) : Harness(HarnessOptions{std::move(contentDir), false, {}}) {}

Harness::Harness(HarnessOptions options) : options_(std::move(options)), backend_(std::make_shared<MemoryBackend>()) {
  restart();
}

void Harness::restart() {
  // Must come before the new runtime is built, which starts from what this save left in the
  // backend.
  runtime_.reset();  // saves the store on the way out
  RuntimeOptions o;
  o.contentDir = options_.contentDir;
  o.memoryBackend = backend_;
  o.realNetwork = options_.realNetwork;
  o.settingOverrides = options_.settings;
  runtime_ = std::make_unique<Runtime>(std::move(o));
}

void Harness::frames(int n) {
  for (int i = 0; i < n; ++i) runtime_->frame(kFrame);
}

bool Harness::logged(std::string_view fragment) { return Log::contains(fragment); }

}  // namespace gm
