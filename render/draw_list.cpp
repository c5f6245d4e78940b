#include "render/draw_list.h"

#include <algorithm>

namespace gm {

namespace {

bool textShown(const TextMesh& t) {
  if (!t.isActiveAndEnabled() || t.text().empty()) return false;
  const MeshRenderer* r = t.gameObject().getComponent<MeshRenderer>();
  return !r || r->enabled();
}

float depthAlong(const Mat4& view, Vec3 p) { return view.transformPoint(p).z; }

}  // namespace

void DrawList::build(const World& world, const BlendTest& blended) {
  renderers_.clear();
  textMeshes_.clear();
  meshes_.clear();
  texts_.clear();
  world.collect(renderers_);
  world.collect(textMeshes_);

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
    v.layer = t->gameObject().layer();
    texts_.push_back(v);
  }

  Camera::allCameras(world, cameras_);
  passCount_ = cameras_.size();
  if (passes_.size() < passCount_) passes_.resize(passCount_);
  for (size_t c = 0; c < passCount_; ++c) {
    CameraPass& pass = passes_[c];
    const Camera& cam = *cameras_[c];
    pass.camera = &cam;
    pass.matrices = cameraMatrices(cam);
    pass.opaque.clear();
    pass.blended.clear();
    for (uint32_t i = 0; i < meshes_.size(); ++i) {
      const VisibleMesh& m = meshes_[i];
      if (!cam.draws(m.layer)) continue;
      if (m.blended) pass.blended.push_back({PassItem::Mesh, i, depthAlong(pass.matrices.view, m.position)});
      else pass.opaque.push_back(i);
    }
    for (uint32_t i = 0; i < texts_.size(); ++i)
      if (cam.draws(texts_[i].layer))
        pass.blended.push_back({PassItem::Text, i, depthAlong(pass.matrices.view, texts_[i].position)});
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
