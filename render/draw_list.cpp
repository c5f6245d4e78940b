#include "render/draw_list.h"

#include <algorithm>
#include <cmath>

namespace gm {

namespace {

bool textShown(const TextMesh& t) {
  if (!t.isActiveAndEnabled() || t.text().empty()) return false;
  const MeshRenderer* r = t.gameObject().getComponent<MeshRenderer>();
  return !r || r->enabled();
}

float depthAlong(const Mat4& view, Vec3 p) { return view.transformPoint(p).z; }

// How much a matrix can stretch a length at most: its longest axis, which
// bounds any scale and shear.
float longestAxis(const Mat4& model) {
  float longest = 0;
  for (int col = 0; col < 3; ++col) {
    const float x = model.at(0, col), y = model.at(1, col), z = model.at(2, col);
    longest = std::max(longest, x * x + y * y + z * z);
  }
  return std::sqrt(longest);
}

// A local sphere carried into the world: the centre transformed, the radius
// grown by the matrix's longest axis.
Sphere worldSphere(const Mat4& model, const Sphere& local, float stretch) {
  return {model.transformPoint(local.center), local.radius * stretch};
}
Sphere worldSphere(const Mat4& model, const Sphere& local) { return worldSphere(model, local, longestAxis(model)); }

// The six planes of clip space (-w <= x, y, z <= w) in world terms, pointing inwards.
struct ViewVolume {
  float planes[6][4];

  explicit ViewVolume(const Mat4& viewProjection) {
    auto row = [&](int r, int c) { return viewProjection.at(r, c); };
    for (int axis = 0; axis < 3; ++axis)
      for (int side = 0; side < 2; ++side) {
        const float sign = side == 0 ? 1.f : -1.f;
        float* p = planes[axis * 2 + side];
        for (int c = 0; c < 4; ++c) p[c] = row(3, c) + sign * row(axis, c);
      }
  }
  bool touches(const Sphere& s) const {
    for (const auto& p : planes) {
      const float length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
      if (p[0] * s.center.x + p[1] * s.center.y + p[2] * s.center.z + p[3] < -s.radius * length) return false;
    }
    return true;
  }
  // The chunks of a mesh that touch the volume; one chunk is the whole mesh,
  // already known to touch it.
  ChunkMask chunksTouching(const VisibleMesh& m) const {
    const std::vector<MeshChunk>& chunks = *m.chunks;
    if (chunks.size() <= 1) return 1;
    const float stretch = longestAxis(m.model);
    ChunkMask mask = 0;
    for (size_t k = 0; k < chunks.size(); ++k)
      if (touches(worldSphere(m.model, chunks[k].bounds, stretch))) mask |= ChunkMask(1) << k;
    return mask;
  }
};

}  // namespace

const DrawList::CachedBounds& DrawList::localBounds(const MeshPtr& mesh) {
  auto it = bounds_.find(mesh.get());
  if (it != bounds_.end() && it->second.mesh.lock() == mesh) return it->second;
  // A freed mesh's address can come back as another mesh: drop the stale ones now and then.
  if (bounds_.size() > 256)
    for (auto e = bounds_.begin(); e != bounds_.end();) e = e->second.mesh.expired() ? bounds_.erase(e) : std::next(e);
  const Box box = boundingBox(mesh->positions);
  return bounds_[mesh.get()] = CachedBounds{mesh, box, boundingSphere(box), meshChunks(*mesh)};
}

void DrawList::build(const World& world, const BlendTest& blended, const TextBounds& textBounds) {
  meshes_.clear();
  texts_.clear();
  world.collectIfChanged(renderers_, renderersSeen_);
  world.collectIfChanged(textMeshes_, textsSeen_);
  world.collectIfChanged(cameras_, camerasSeen_);

  for (const MeshRenderer* r : renderers_) {
    if (!r->isActiveAndEnabled() || !r->mesh || r->mesh->indices.empty()) continue;
    VisibleMesh v;
    v.renderer = r;
    v.material = r->material();
    const Transform& t = r->transform();
    v.position = t.position();
    Quat rotation = t.rotation();
    Vec3 scale = t.lossyScale();
    v.model = modelMatrix(v.position, rotation, scale);
    v.normal = normalMatrix(rotation, scale);
    const CachedBounds& local = localBounds(r->mesh);
    v.bounds = worldSphere(v.model, local.sphere);
    v.chunks = &local.chunks;
    v.localBox = &local.box;
    v.mirrored = v.model.det3() < 0;
    v.layer = r->gameObject().layer();
    v.blended = v.material && blended(*v.material, r->mesh);
    meshes_.push_back(v);
  }
  for (const TextMesh* t : textMeshes_) {
    if (!textShown(*t)) continue;
    VisibleText v;
    v.text = t;
    v.position = t->transform().position();
    v.model = modelMatrix(t->transform());
    if (textBounds)
      if (std::optional<Box> local = textBounds(*t)) {
        v.localBox = *local;
        v.bounds = worldSphere(v.model, boundingSphere(*local));
      }
    v.layer = t->gameObject().layer();
    texts_.push_back(v);
  }

  // Cameras on, in depth order (stable: scene order among equals).
  shownCameras_.clear();
  for (Camera* c : cameras_)
    if (c->isActiveAndEnabled()) shownCameras_.push_back(c);
  std::stable_sort(shownCameras_.begin(), shownCameras_.end(),
                   [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
  passCount_ = shownCameras_.size();
  if (passes_.size() < passCount_) passes_.resize(passCount_);
  for (size_t c = 0; c < passCount_; ++c) {
    CameraPass& pass = passes_[c];
    const Camera& cam = *shownCameras_[c];
    pass.camera = &cam;
    pass.matrices = cameraMatrices(cam);
    pass.opaque.clear();
    pass.opaqueChunks.clear();
    pass.blended.clear();
    const ViewVolume volume(pass.matrices.viewProjection);
    for (uint32_t i = 0; i < meshes_.size(); ++i) {
      const VisibleMesh& m = meshes_[i];
      if (!cam.draws(m.layer) || !volume.touches(m.bounds)) continue;
      const ChunkMask chunks = volume.chunksTouching(m);
      if (chunks == 0) continue;
      if (m.blended) {
        pass.blended.push_back({PassItem::Mesh, i, depthAlong(pass.matrices.view, m.position), chunks});
      } else {
        pass.opaque.push_back(i);
        pass.opaqueChunks.push_back(chunks);
      }
    }
    for (uint32_t i = 0; i < texts_.size(); ++i) {
      const VisibleText& t = texts_[i];
      if (!cam.draws(t.layer) || (t.bounds && !volume.touches(*t.bounds))) continue;
      pass.blended.push_back({PassItem::Text, i, depthAlong(pass.matrices.view, t.position)});
    }
    // Farthest first; ties keep meshes before texts and scene order, so a
    // label on a button at the same spot lands on top, every frame the same.
    std::sort(pass.blended.begin(), pass.blended.end(), [](const PassItem& a, const PassItem& b) {
      if (a.depth != b.depth) return a.depth > b.depth;
      if (a.kind != b.kind) return a.kind < b.kind;
      return a.index < b.index;
    });
  }
}

}  // namespace gm
