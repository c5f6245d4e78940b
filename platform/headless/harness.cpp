#include "platform/headless/harness.h"

#include "engine/core/log.h"

namespace gm {

Harness::Harness(std::filesystem::path contentDir)
    : contentDir_(std::move(contentDir)), backend_(std::make_shared<MemoryBackend>()) {
  restart();
}

void Harness::restart() {
  runtime_.reset();  // saves the store on the way out
  RuntimeOptions o;
  o.contentDir = contentDir_;
  o.memoryBackend = backend_;
  runtime_ = std::make_unique<Runtime>(std::move(o));
}

void Harness::frames(int n) {
  for (int i = 0; i < n; ++i) runtime_->frame(kFrame);
}

bool Harness::logged(std::string_view fragment) { return Log::contains(fragment); }

}  // namespace gm
