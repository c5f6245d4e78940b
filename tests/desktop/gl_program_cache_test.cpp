// Linked programs kept between starts: a second start links every program
// from the cache, and a damaged or foreign entry is removed and rebuilt, never
// a failure.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "render/gl_program_cache.h"
#include "render/renderer.h"
#include "render/shaders.h"
#include "tests/desktop/test_window.h"

namespace gm {
namespace {

namespace fs = std::filesystem;

void* loadGl(const char* name) { return SDL_GL_GetProcAddress(name); }

// An entry opens with a mark, our format number, the driver's format, the
// length (four 32-bit words) and a 64-bit checksum of the binary.
constexpr size_t kHeaderBytes = 24;

struct GlProgramCache : ::testing::Test {
  std::unique_ptr<DesktopWindow> window;
  fs::path folder;

  void SetUp() override {
    GM_REQUIRE_XVFB();
    window = testing::openTestWindow(32, 32);
    folder = fs::path(::testing::TempDir()) / ("gm-programs-" + std::to_string(::getpid()));
    fs::remove_all(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  // One start of the renderer over the cache folder; its cache's figures.
  ProgramCache::Stats start() {
    ProgramCache cache(folder, &loadGl);
    if (!cache.enabled()) return {};
    RendererOptions o{ShaderDialect::Gl330Core, GM_FONT_DIR};
    o.programCache = &cache;
    Renderer r(o);
    cache.storePending();
    return cache.stats();
  }
  std::vector<fs::path> files() const {
    std::vector<fs::path> out;
    for (auto& e : fs::directory_iterator(folder)) out.push_back(e.path());
    return out;
  }
};

TEST_F(GlProgramCache, ALaterStartLinksEveryProgramFromTheCache) {
  if (!ProgramCache(folder, &loadGl).enabled()) GTEST_SKIP() << "this driver has no program binaries";
  // What a start asks before it decides whether it will compile GLSL.
  auto holdsPlainMesh = [&] {
    return ProgramCache(folder, &loadGl)
        .holds(composeShader(ShaderDialect::Gl330Core, ShaderStage::Vertex, kPlainMeshProgram.vertex),
               composeShader(ShaderDialect::Gl330Core, ShaderStage::Fragment, kPlainMeshProgram.fragment));
  };
  EXPECT_FALSE(holdsPlainMesh());
  ProgramCache::Stats first = start();
  EXPECT_TRUE(holdsPlainMesh());
  EXPECT_FALSE(ProgramCache(folder, &loadGl).holds("#version 330 core\nvoid main() {}", kPlainMeshProgram.fragment));
  EXPECT_EQ(first.hits, 0);
  ASSERT_GT(first.stored, 0);
  EXPECT_EQ(int(files().size()), first.stored) << "one file a program, no leftovers";

  ProgramCache::Stats second = start();
  EXPECT_GE(second.hits, first.stored);  // a program two passes share is taken twice
  EXPECT_EQ(second.misses, 0);
  EXPECT_EQ(second.stored, 0);
}

TEST_F(GlProgramCache, ADamagedEntryIsRemovedAndTheProgramCompiledAgain) {
  if (!ProgramCache(folder, &loadGl).enabled()) GTEST_SKIP() << "this driver has no program binaries";
  const struct {
    const char* what;
    std::function<std::string(std::string)> damage;
  } cases[] = {
      {"empty", [](std::string) { return std::string(); }},
      {"cut inside the header", [](std::string s) { return s.substr(0, 10); }},
      {"cut inside the binary", [](std::string s) { return s.substr(0, s.size() / 2); }},
      {"a byte of the binary changed", [](std::string s) { s[s.size() - 7] ^= 0x5a; return s; }},
      {"another mark", [](std::string s) { s[0] = 'X'; return s; }},
      {"a newer format", [](std::string s) { s[4] = char(99); return s; }},
      {"garbage of the same length", [](std::string s) { return std::string(s.size(), '\x7f'); }},
      // A whole, well-formed entry whose binary the driver refuses, as after a
      // driver update that kept its name and version.
      {"a binary the driver refuses", [](std::string s) {
         std::string binary(s.size() - kHeaderBytes, '\x11');
         uint64_t h = 1469598103934665603ull;
         for (unsigned char c : binary) h = (h ^ c) * 1099511628211ull;
         std::memcpy(&s[16], &h, sizeof h);
         return s.substr(0, kHeaderBytes) + binary;
       }},
  };
  const int programs = start().stored;
  ASSERT_GT(programs, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const fs::path& f : files()) {
      std::ifstream in(f, std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      in.close();
      std::ofstream(f, std::ios::binary | std::ios::trunc) << c.damage(bytes);
    }
    ProgramCache::Stats s = start();  // builds without throwing: the renderer starts
    EXPECT_EQ(s.hits, 0);
    EXPECT_EQ(s.refused, programs);
    EXPECT_EQ(s.stored, programs) << "rebuilt and kept again";
    ProgramCache::Stats again = start();
    EXPECT_GE(again.hits, programs) << "the rebuilt entries are good";
    EXPECT_EQ(again.misses, 0);
  }
}

TEST_F(GlProgramCache, WithoutAFolderNothingIsKept) {
  ProgramCache cache({}, &loadGl);
  EXPECT_FALSE(cache.enabled());
  EXPECT_EQ(cache.load("v", "f"), 0u);
}

}  // namespace
}  // namespace gm
