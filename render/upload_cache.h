// What the renderer has already handed to the GPU, so that a frame uploads only
// what is new or changed. Both caches are independent of GL (the renderer
// passes the upload and release calls), which lets tests count uploads.
//
// MeshUploadCache: one upload per mesh, keyed by the Mesh's address. The entry
// keeps a weak pointer, so a new mesh built at a recycled address is told apart
// from the old one, and a mesh nobody holds any more is released at the end of
// the frame. Meshes still alive but not drawn are released after keepFrames.
//
// VersionedCache: one value per object and version stamp (materials, text
// meshes; engine/ui/change_stamp.h). A new version replaces the old value; an
// object not seen for keepFrames frames is released.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

#include "engine/core/mesh.h"

namespace gm {

template <class Handle>
class MeshUploadCache {
 public:
  using Upload = std::function<Handle(const Mesh&)>;
  using Release = std::function<void(Handle&)>;

  MeshUploadCache(Upload upload, Release release, uint64_t keepFrames = 600)
      : upload_(std::move(upload)), release_(std::move(release)), keepFrames_(keepFrames) {}
  ~MeshUploadCache() { clear(); }
  MeshUploadCache(const MeshUploadCache&) = delete;
  MeshUploadCache& operator=(const MeshUploadCache&) = delete;

  // The uploaded copy; uploads on first use. The mesh must not be null.
  const Handle& get(const MeshPtr& mesh) {
    auto it = entries_.find(mesh.get());
    if (it != entries_.end() && !sameMesh(it->second.mesh, mesh)) {
      release_(it->second.handle);
      entries_.erase(it);
      it = entries_.end();
    }
    if (it == entries_.end()) {
      it = entries_.emplace(mesh.get(), Entry{mesh, upload_(*mesh), frame_}).first;
      ++uploads_;
    }
    it->second.lastUsed = frame_;
    return it->second.handle;
  }

  void endFrame() {
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (it->second.mesh.expired() || frame_ - it->second.lastUsed >= keepFrames_) {
        release_(it->second.handle);
        it = entries_.erase(it);
      } else {
        ++it;
      }
    }
    ++frame_;
  }

  void clear() {
    for (auto& [key, e] : entries_) release_(e.handle);
    entries_.clear();
  }
  size_t size() const { return entries_.size(); }
  uint64_t uploads() const { return uploads_; }

 private:
  struct Entry {
    std::weak_ptr<const Mesh> mesh;
    Handle handle;
    uint64_t lastUsed;
  };
  static bool sameMesh(const std::weak_ptr<const Mesh>& kept, const MeshPtr& mesh) {
    return !kept.expired() && !kept.owner_before(mesh) && !mesh.owner_before(kept);
  }

  Upload upload_;
  Release release_;
  uint64_t keepFrames_;
  std::unordered_map<const Mesh*, Entry> entries_;
  uint64_t frame_ = 0;
  uint64_t uploads_ = 0;
};

template <class Value>
class VersionedCache {
 public:
  using Release = std::function<void(Value&)>;

  explicit VersionedCache(Release release = {}, uint64_t keepFrames = 120)
      : release_(std::move(release)), keepFrames_(keepFrames) {}
  ~VersionedCache() { clear(); }
  VersionedCache(const VersionedCache&) = delete;
  VersionedCache& operator=(const VersionedCache&) = delete;

  // The value made for this object at this version, or null; marks it used.
  Value* find(const void* key, uint64_t version) {
    auto it = entries_.find(key);
    if (it == entries_.end() || it->second.version != version) return nullptr;
    it->second.lastUsed = frame_;
    return &it->second.value;
  }
  // Replaces (and releases) what was kept for the object.
  Value& store(const void* key, uint64_t version, Value value) {
    auto it = entries_.find(key);
    if (it != entries_.end()) {
      if (release_) release_(it->second.value);
      it->second = Entry{version, std::move(value), frame_};
    } else {
      it = entries_.emplace(key, Entry{version, std::move(value), frame_}).first;
    }
    ++stores_;
    return it->second.value;
  }

  void endFrame() {
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (frame_ - it->second.lastUsed >= keepFrames_) {
        if (release_) release_(it->second.value);
        it = entries_.erase(it);
      } else {
        ++it;
      }
    }
    ++frame_;
  }
  void clear() {
    if (release_)
      for (auto& [key, e] : entries_) release_(e.value);
    entries_.clear();
  }
  size_t size() const { return entries_.size(); }
  uint64_t stores() const { return stores_; }

 private:
  struct Entry {
    uint64_t version;
    Value value;
    uint64_t lastUsed;
  };
  Release release_;
  uint64_t keepFrames_;
  std::unordered_map<const void*, Entry> entries_;
  uint64_t frame_ = 0;
  uint64_t stores_ = 0;
};

}  // namespace gm
