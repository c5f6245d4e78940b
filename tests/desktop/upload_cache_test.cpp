// The renderer's upload caches with counting stand-ins for GL: a mesh is
// uploaded once however often it is drawn, released when nobody holds it or
// it goes unused, and a new mesh at a recycled address is never mistaken for
// the old one; versioned values are replaced only when the version changes.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "render/upload_cache.h"

namespace gm {
namespace {

struct FakeGpu {
  int nextHandle = 1;
  std::map<int, size_t> live;  // handle -> vertex count uploaded
  int uploads = 0, releases = 0;
};

struct MeshCacheTest : ::testing::Test {
  FakeGpu gpu;
  MeshUploadCache<int> cache{[this](const Mesh& m) {
                               ++gpu.uploads;
                               gpu.live[gpu.nextHandle] = m.positions.size();
                               return gpu.nextHandle++;
                             },
                             [this](int& h) {
                               ++gpu.releases;
                               gpu.live.erase(h);
                             },
                             /*keepFrames=*/3};

  static MeshPtr mesh(size_t vertices) {
    auto m = std::make_shared<Mesh>();
    m->positions.resize(vertices);
    return m;
  }
};

TEST_F(MeshCacheTest, UploadsOncePerMeshAcrossFrames) {
  MeshPtr a = mesh(3), b = mesh(6);
  for (int frame = 0; frame < 10; ++frame) {
    EXPECT_EQ(gpu.live.at(cache.get(a)), 3u);
    EXPECT_EQ(gpu.live.at(cache.get(b)), 6u);
    cache.get(a);  // drawn twice in a frame
    cache.endFrame();
  }
  EXPECT_EQ(gpu.uploads, 2);
  EXPECT_EQ(gpu.releases, 0);
}

TEST_F(MeshCacheTest, ReleasesMeshesNobodyHoldsOrNobodyDraws) {
  MeshPtr kept = mesh(3), dropped = mesh(3), idle = mesh(3);
  cache.get(kept);
  cache.get(dropped);
  cache.get(idle);
  cache.endFrame();
  dropped.reset();
  cache.get(kept);
  cache.endFrame();  // the dropped mesh goes at once
  EXPECT_EQ(gpu.releases, 1);
  EXPECT_EQ(cache.size(), 2u);
  for (int i = 0; i < 3; ++i) {
    cache.get(kept);
    cache.endFrame();
  }
  EXPECT_EQ(gpu.releases, 2);  // idle for keepFrames frames
  EXPECT_EQ(cache.size(), 1u);
  cache.get(idle);  // drawn again: uploaded again
  EXPECT_EQ(gpu.uploads, 4);
  cache.clear();
  EXPECT_TRUE(gpu.live.empty());
}

TEST_F(MeshCacheTest, ANewMeshAtARecycledAddressIsUploadedAfresh) {
  // Placement into one buffer forces the same address for two different meshes.
  alignas(Mesh) unsigned char storage[sizeof(Mesh)];
  auto noDelete = [](const Mesh* m) { m->~Mesh(); };
  MeshPtr first(new (storage) Mesh(), noDelete);
  const_cast<Mesh&>(*first).positions.resize(3);
  int h1 = cache.get(first);
  first.reset();
  auto* again = new (storage) Mesh();
  again->positions.resize(9);
  MeshPtr second(again, noDelete);
  ASSERT_EQ(second.get(), static_cast<const void*>(storage));
  int h2 = cache.get(second);  // same frame: no endFrame has swept the old entry
  EXPECT_NE(h1, h2);
  EXPECT_EQ(gpu.live.count(h1), 0u);
  EXPECT_EQ(gpu.live.at(h2), 9u);
  second.reset();
  cache.clear();
}

TEST(VersionedCache, KeepsOneValuePerObjectUntilItsVersionChanges) {
  int released = 0;
  VersionedCache<int> cache([&](int&) { ++released; }, /*keepFrames=*/2);
  int objectA = 0, objectB = 0;
  EXPECT_EQ(cache.find(&objectA, 7), nullptr);
  cache.store(&objectA, 7, 70);
  cache.store(&objectB, 8, 80);
  ASSERT_NE(cache.find(&objectA, 7), nullptr);
  EXPECT_EQ(*cache.find(&objectA, 7), 70);
  EXPECT_EQ(cache.find(&objectA, 9), nullptr);  // changed since
  cache.store(&objectA, 9, 90);
  EXPECT_EQ(released, 1);
  EXPECT_EQ(cache.size(), 2u);
  cache.endFrame();  // frame 0: both used
  for (int frame = 1; frame <= 2; ++frame) {
    cache.find(&objectA, 9);
    cache.endFrame();  // B unused in frames 1 and 2
    EXPECT_EQ(released, frame == 2 ? 2 : 1);
  }
  EXPECT_EQ(cache.find(&objectB, 8), nullptr);
  EXPECT_EQ(*cache.find(&objectA, 9), 90);
  EXPECT_EQ(cache.stores(), 3u);
}

}  // namespace
}  // namespace gm
