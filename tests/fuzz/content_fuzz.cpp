// libFuzzer target for scenes and templates through the loader. The input
// is up to four JSON files separated by a line "--": the scene
// (scenes/game.json, in the build list) and the templates A, B and C, which
// may build from each other (a template graph, cycles included). Loading and
// the start-up check may only refuse with ContentError.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/anim/animation_library.h"
#include "engine/content/content_library.h"
#include "engine/shapes/shape_mesh.h"
#include "game/common/game_registry.h"
#include "tests/fuzz/fuzz_support.h"

namespace fs = std::filesystem;

namespace {

struct Fixture {
  fs::path dir;
  gm::ComponentRegistry registry;
  gm::ShapeMeshCache meshes;
  gm::AnimationLibrary animations;
  Fixture() {
    fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    dir = base / ("gm-content-fuzz-" + std::to_string(getpid()));
    fs::create_directories(dir / "scenes");
    fs::create_directories(dir / "templates");
    std::ofstream(dir / "scenes/build.json") << R"({"scenes": [{"name": "Scene_1", "file": "scenes/game.json"}]})";
    gm::registerEngineComponents(registry);
    gm::registerGameComponents(registry);
    animations.loadContent(GM_CONTENT_DIR);  // the real clips, so clip names resolve
    gm::AnimationLibrary::setCurrent(&animations);
  }
  ~Fixture() { fs::remove_all(dir); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture fixture;
  gm::fuzz::quietLog();
  const char* files[] = {"scenes/game.json", "templates/A.json", "templates/B.json", "templates/C.json"};
  std::string_view rest = gm::fuzz::text(data, size);
  for (size_t i = 0; i < std::size(files); ++i) {
    size_t cut = rest.find("\n--\n");
    std::string_view part = i + 1 < std::size(files) ? rest.substr(0, cut) : rest;
    fs::path p = fixture.dir / files[i];
    if (part.empty() && i > 0) {
      fs::remove(p);
    } else {
      std::ofstream(p, std::ios::binary | std::ios::trunc).write(part.data(), std::streamsize(part.size()));
    }
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 4);
  }
  gm::ContentLibrary lib(fixture.dir, fixture.registry);
  lib.setMeshFactory([&](const nlohmann::json& recipe, const std::function<std::string()>& where) {
    return fixture.meshes.get(recipe, where);
  });
  try {
    lib.load();
    lib.validate();
  } catch (const gm::ContentError&) {
  }
  return 0;
}
