#include "render/depth_clear.h"

#include <algorithm>
#include <cmath>

namespace gm {

namespace {

bool overlapsOrTouches(const PixelBox& a, const PixelBox& b) {
  return a.x <= b.x + b.w && b.x <= a.x + a.w && a.y <= b.y + b.h && b.y <= a.y + a.h;
}

PixelBox enclosing(const PixelBox& a, const PixelBox& b) {
  const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

// A box's screen footprint: its corners carried into clip space (the image
// of a convex body in front of the eye is the hull of its corners'), a pixel
// wider all round and cut to the viewport; false when a corner is not in
// front of the eye.
bool footprint(const Mat4& model, const Box& box, const Mat4& viewProjection, const PixelBox& vp, PixelBox& out) {
  float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (int corner = 0; corner < 8; ++corner) {
    const Vec3 local{(corner & 1) ? box.hi.x : box.lo.x, (corner & 2) ? box.hi.y : box.lo.y,
                     (corner & 4) ? box.hi.z : box.lo.z};
    float w = 0;
    const Vec3 clip = viewProjection.transformPoint(model.transformPoint(local), &w);
    if (!(w > 1e-6f)) return false;
    const float px = float(vp.x) + (clip.x / w + 1.f) * 0.5f * float(vp.w);
    const float py = float(vp.y) + (clip.y / w + 1.f) * 0.5f * float(vp.h);
    if (!std::isfinite(px) || !std::isfinite(py)) return false;
    x0 = std::min(x0, px), x1 = std::max(x1, px);
    y0 = std::min(y0, py), y1 = std::max(y1, py);
  }
  // Far outside the window the float to int conversion would overflow.
  const float lo = -1e6f, hi = 1e6f;
  const int ix0 = std::max(vp.x, int(std::floor(std::clamp(x0, lo, hi))) - 1);
  const int iy0 = std::max(vp.y, int(std::floor(std::clamp(y0, lo, hi))) - 1);
  const int ix1 = std::min(vp.x + vp.w, int(std::ceil(std::clamp(x1, lo, hi))) + 1);
  const int iy1 = std::min(vp.y + vp.h, int(std::ceil(std::clamp(y1, lo, hi))) + 1);
  out = {ix0, iy0, std::max(0, ix1 - ix0), std::max(0, iy1 - iy0)};
  return true;
}

}  // namespace

bool depthClearRects(const CameraPass& pass, const DrawList& list, const PixelBox& viewport,
                     std::vector<PixelBox>& rects) {
  rects.clear();
  auto add = [&](const Mat4& model, const Box& box) {
    PixelBox r;
    if (!footprint(model, box, pass.matrices.viewProjection, viewport, r)) return false;
    if (r.w <= 0 || r.h <= 0) return true;  // off screen: draws nothing here
    // Merged with every rectangle it meets, and the result again, so the
    // rectangles never overlap (each pixel is cleared once).
    for (size_t k = 0; k < rects.size();) {
      if (overlapsOrTouches(rects[k], r)) {
        r = enclosing(rects[k], r);
        rects[k] = rects.back();
        rects.pop_back();
        k = 0;
      } else {
        ++k;
      }
    }
    rects.push_back(r);
    return true;
  };
  auto addMesh = [&](const VisibleMesh& m) { return m.localBox && add(m.model, *m.localBox); };
  for (uint32_t i : pass.opaque)
    if (!addMesh(list.meshes()[i])) return false;
  for (const PassItem& item : pass.blended) {
    if (item.kind == PassItem::Mesh) {
      if (!addMesh(list.meshes()[item.index])) return false;
      continue;
    }
    const VisibleText& t = list.texts()[item.index];
    if (!t.bounds || !add(t.model, t.localBox)) return false;
  }
  long area = 0;
  for (const PixelBox& r : rects) area += r.area();
  // A quad over an eighth of the viewport costs about what clearing all of it does.
  return rects.size() <= kMaxDepthClearRects && area * 8 <= viewport.area();
}

}  // namespace gm
