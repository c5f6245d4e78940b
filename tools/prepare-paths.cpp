// prepare-paths: builds the track patch templates (content/templates/Patch_*.json)
// and prepares their path records.
//
//   prepare-paths [--check] [content-dir]
//
// Each patch is described below by its centre line (a function z(x) over the
// patch's 3000 units along +x), its pits (ranges of the path left without
// ground) and its height profile. For every patch the tool
//   1. places the checkpoint markers "CP_01", "CP_02", ... along the centre line,
//   2. prepares the path record from them exactly as PathLineDrawerCS.SetCPValues
//      does during content building (pad, resample to 51 points, pad again,
//      measure) and stores it on the "CheckPoints" group,
//   3. sweeps the ground strips (layer 9, collider and renderer) along the
//      prepared path, split at the pits, and adds lane lines and scenery.
// With --check nothing is written: the tool reports every template that
// differs from what it would write and exits with 1 when one does.
//
// Sections: output helpers; patch designs; building one patch; main.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/track/path_spline.h"

namespace fs = std::filesystem;
// Insertion order, so every object reads name first.
using json = nlohmann::ordered_json;
using gm::Vec3;

namespace {

// --- output helpers -----------------------------------------------------------

constexpr float kPatchLength = 3000;
constexpr float kGroundWidth = 64;  // lanes at 0 and +-16, tilt up to +-20
constexpr int kGroundLayer = 9;

double rounded(double v, double step) { return std::round(v / step) * step; }

json point(Vec3 p, double step = 0.001) { return json::array({rounded(p.x, step), rounded(p.y, step), rounded(p.z, step)}); }

// Full float precision, so that a record read back is the record prepared.
json exactPoint(Vec3 p) { return json::array({double(p.x), double(p.y), double(p.z)}); }

bool isFlatArray(const json& v) {
  if (!v.is_array()) return false;
  for (auto& e : v)
    if (e.is_structured()) return false;
  return true;
}

void writeNumber(std::ostream& out, const json& v) {
  if (v.is_number_float()) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", v.get<double>());
    std::string s = buf;
    if (s.find_first_of(".eE") == std::string::npos && s != "inf" && s != "-inf") s += ".0";
    out << s;
  } else {
    out << v.dump();
  }
}

// Objects one key a line; lists of numbers on one line; lists of such lists
// several to a line. Keeps the templates readable and their diffs small.
void writeJson(std::ostream& out, const json& v, int indent) {
  const std::string pad(size_t(indent) * 2, ' ');
  const std::string inner(size_t(indent + 1) * 2, ' ');
  if (v.is_object()) {
    if (v.empty()) {
      out << "{}";
      return;
    }
    out << "{\n";
    size_t i = 0;
    for (auto it = v.begin(); it != v.end(); ++it, ++i) {
      out << inner << json(it.key()).dump() << ": ";
      writeJson(out, it.value(), indent + 1);
      out << (i + 1 < v.size() ? ",\n" : "\n");
    }
    out << pad << "}";
  } else if (isFlatArray(v)) {
    out << "[";
    for (size_t i = 0; i < v.size(); ++i) {
      if (i) out << ", ";
      writeNumber(out, v[i]);
    }
    out << "]";
  } else if (v.is_array()) {
    bool rows = true;
    for (auto& e : v) rows = rows && isFlatArray(e);
    out << "[\n";
    for (size_t i = 0; i < v.size(); ++i) {
      if (rows) {
        if (i % 4 == 0) out << inner;
        writeJson(out, v[i], indent + 1);
        out << (i + 1 < v.size() ? (i % 4 == 3 ? ",\n" : ", ") : "\n");
      } else {
        out << inner;
        writeJson(out, v[i], indent + 1);
        out << (i + 1 < v.size() ? ",\n" : "\n");
      }
    }
    out << pad << "]";
  } else {
    writeNumber(out, v);
  }
}

std::string toText(const json& v) {
  std::ostringstream s;
  writeJson(s, v, 0);
  s << "\n";
  return s.str();
}

// A small deterministic generator for scenery placement (not the game's).
struct SceneryRandom {
  uint32_t state;
  float next() {
    state = state * 1664525u + 1013904223u;
    return float(state >> 8) / float(1u << 24);
  }
};

uint32_t hashName(const std::string& s) {
  uint32_t h = 2166136261u;
  for (char c : s) h = (h ^ uint8_t(c)) * 16777619u;
  return h;
}

// --- patch designs -------------------------------------------------------------

struct Range {
  float from, to;  // fractions of the path
};
struct HeightKey {
  float at, height;  // fraction of the path, ground height
};

struct PatchDesign {
  std::string name;
  std::function<float(float)> centreZ;  // z of the centre line at x in [0, 3000]
  std::vector<Range> pits;
  std::vector<HeightKey> heights;  // piecewise linear; empty: flat at 0
  json groundColor;
};

// Bends ease in and out with zero slope at both ends, so consecutive patches
// join straight at x = 3000 k, z = 0.
float bulge(float x, float amplitude, float from, float to) {
  if (x <= from || x >= to) return 0;
  const float u = (x - from) / (to - from);
  return amplitude * 0.5f * (1 - std::cos(2 * 3.14159265f * u));
}
float sBend(float x, float amplitude, float from, float to) {
  if (x <= from || x >= to) return 0;
  const float u = (x - from) / (to - from);
  const float w = 2 * 3.14159265f * u;
  return amplitude * (std::sin(w) - 0.5f * std::sin(2 * w)) / 1.299f;  // peak |z| = amplitude
}

std::vector<PatchDesign> designs() {
  return {
      {"Patch_Straight", [](float) { return 0.f; }, {}, {}, "#8d8a83"},
      {"Patch_BendLeft", [](float x) { return bulge(x, 260, 300, 2700); }, {}, {}, "#8f8678"},
      {"Patch_BendRight", [](float x) { return -bulge(x, 260, 300, 2700); }, {}, {}, "#8f8678"},
      {"Patch_SBend", [](float x) { return sBend(x, 110, 250, 2750); }, {}, {}, "#88847c"},
      // Pits 40 long: a jump at the starting speed spans about 120, so a
      // take-off anywhere in the 80 before a pit clears it.
      {"Patch_Pits", [](float) { return 0.f; }, {{0.30f, 0.3133f}, {0.62f, 0.6333f}}, {}, "#7f7b74"},
      // A causeway: up 30 over 300, level for 600, down again.
      {"Patch_Ramp", [](float x) { return bulge(x, 90, 200, 2800); }, {},
       {{0.f, 0.f}, {0.25f, 0.f}, {0.35f, 30.f}, {0.55f, 30.f}, {0.65f, 0.f}, {1.f, 0.f}}, "#8a867e"},
  };
}

float heightAt(const PatchDesign& d, float t) {
  if (d.heights.empty()) return 0;
  if (t <= d.heights.front().at) return d.heights.front().height;
  for (size_t i = 1; i < d.heights.size(); ++i) {
    const HeightKey& a = d.heights[i - 1];
    const HeightKey& b = d.heights[i];
    if (t <= b.at) return a.height + (b.height - a.height) * (t - a.at) / (b.at - a.at);
  }
  return d.heights.back().height;
}

// --- building one patch ------------------------------------------------------------

struct PathFrame {
  Vec3 point;   // on the centre line, y = 0
  Vec3 normal;  // horizontal, to the left of the running direction
};

PathFrame frameAt(const std::vector<Vec3>& record, float t) {
  PathFrame f;
  f.point = gm::pathspline::Interp(record, t);
  Vec3 dir = gm::pathspline::Interp(record, t + 0.001f) - gm::pathspline::Interp(record, t - 0.001f);
  dir.y = 0;
  dir = dir.normalized();
  f.normal = {-dir.z, 0, dir.x};
  return f;
}

// Centre points of a strip along [from, to] of the path, `side` units to the
// left, at the ground height plus `lift`. The outer ends reach a little past
// the path's ends so that neighbouring patches' ground overlaps.
json stripPoints(const std::vector<Vec3>& record, const PatchDesign& d, float from, float to, float side, float lift,
                 float length) {
  const int pieces = std::max(2, int(std::ceil((to - from) * length / 20.f)));
  json pts = json::array();
  for (int i = 0; i <= pieces; ++i) {
    const float t = from + (to - from) * float(i) / float(pieces);
    PathFrame f = frameAt(record, t);
    Vec3 p = f.point + f.normal * side;
    p.y = heightAt(d, t) + lift;
    if (i == 0 && from <= 0) p = p - Vec3{3, 0, 0};
    if (i == pieces && to >= 1) p = p + Vec3{3, 0, 0};
    pts.push_back(point(p));
  }
  return pts;
}

json renderer(json mesh) { return {{"type", "MeshRenderer"}, {"mesh", std::move(mesh)}}; }

json groundPieces(const std::vector<Vec3>& record, const PatchDesign& d, float length) {
  std::vector<Range> solid;
  float at = 0;
  for (const Range& pit : d.pits) {
    solid.push_back({at, pit.from});
    at = pit.to;
  }
  solid.push_back({at, 1});
  json children = json::array();
  int n = 1;
  for (const Range& r : solid) {
    char name[32];
    std::snprintf(name, sizeof name, "Ground_%02d", n++);
    json mesh = {{"shape", "strip"}, {"width", kGroundWidth}, {"color", d.groundColor},
                 {"points", stripPoints(record, d, r.from, r.to, 0, 0, length)}};
    json lines = {{"shape", "compound"}, {"color", "#f2efe6"}, {"parts", json::array()}};
    for (float side : {8.f, -8.f})
      lines["parts"].push_back({{"shape", "strip"}, {"width", 0.8}, {"points", stripPoints(record, d, r.from, r.to, side, 0.06f, length)}});
    json curbs = {{"shape", "compound"}, {"color", "#b5543c"}, {"parts", json::array()}};
    for (float side : {kGroundWidth / 2 - 1, -(kGroundWidth / 2 - 1)})
      curbs["parts"].push_back({{"shape", "strip"}, {"width", 2.0}, {"points", stripPoints(record, d, r.from, r.to, side, 0.08f, length)}});
    children.push_back({{"name", name},
                        {"layer", kGroundLayer},
                        {"components", json::array({json{{"type", "MeshCollider"}, {"mesh", mesh}}, renderer(mesh)})},
                        {"children", json::array({json{{"name", "LaneLines"}, {"components", json::array({renderer(lines)})}},
                                                  json{{"name", "Curbs"}, {"components", json::array({renderer(curbs)})}}})}});
  }
  return {{"name", "Ground"}, {"children", children}};
}

// Grass below and around the track (no collider: only the track is ground),
// dark chasm floors under the pits, trees, posts and causeway pillars.
json scenery(const std::vector<Vec3>& record, const PatchDesign& d) {
  SceneryRandom rnd{hashName(d.name)};
  json parts = json::array();

  // Grass, split where a pit opens so the gap shows.
  std::vector<Range> solid;
  float at = 0;
  for (const Range& pit : d.pits) {
    solid.push_back({at, pit.from});
    at = pit.to;
  }
  solid.push_back({at, 1});
  for (const Range& r : solid) {
    const float x0 = r.from * kPatchLength - (r.from <= 0 ? 2.f : 0.f), x1 = r.to * kPatchLength + (r.to >= 1 ? 2.f : 0.f);
    parts.push_back({{"shape", "box"}, {"size", json::array({x1 - x0, 4, 1200})}, {"color", "#5f8f4a"},
                     {"offset", json::array({(x0 + x1) / 2, -6, 0})}});
  }
  for (const Range& pit : d.pits) {
    const float x0 = pit.from * kPatchLength, x1 = pit.to * kPatchLength;
    parts.push_back({{"shape", "box"}, {"size", json::array({x1 - x0, 4, 1200})}, {"color", "#1d1a17"},
                     {"offset", json::array({(x0 + x1) / 2, -90, 0})}});
    for (float side : {-1.f, 1.f})  // warning boards at the pit's lip
      parts.push_back({{"shape", "box"}, {"size", json::array({1, 6, 3})}, {"color", "#f0c020"},
                       {"offset", point(Vec3{x0 - 6, 3, side * (kGroundWidth / 2 + 3)})}});
  }

  json trees = json::array();
  for (float t = 0.02f; t < 0.99f; t += 0.025f) {
    for (float side : {-1.f, 1.f}) {
      if (rnd.next() < 0.25f) continue;
      PathFrame f = frameAt(record, t);
      const float away = 48 + 70 * rnd.next();
      Vec3 base = f.point + f.normal * (side * away);
      base.x += (rnd.next() - 0.5f) * 30;
      base.y = -4;
      const float h = 10 + 10 * rnd.next();
      trees.push_back({{"shape", "cylinder"}, {"radius", 1.2}, {"height", h * 0.5}, {"segments", 6}, {"color", "#6b4a2f"},
                       {"offset", point(base + Vec3{0, h * 0.25f, 0}, 0.01)}});
      trees.push_back({{"shape", "cone"}, {"radius", 4 + 3 * rnd.next()}, {"height", h}, {"segments", 7},
                       {"color", rnd.next() < 0.5f ? "#2f6b34" : "#3d7a3a"},
                       {"offset", point(base + Vec3{0, h * 0.5f + h * 0.5f, 0}, 0.01)}});
    }
  }
  json posts = json::array();
  for (float t = 0.f; t <= 1.f; t += 0.02f) {
    if (!d.heights.empty() && heightAt(d, t) > 0.5f) continue;  // the causeway has pillars instead
    PathFrame f = frameAt(record, t);
    for (float side : {-1.f, 1.f}) {
      Vec3 p = f.point + f.normal * (side * (kGroundWidth / 2 + 4));
      posts.push_back({{"shape", "box"}, {"size", json::array({1, 4, 1})}, {"color", "#d8d2c4"},
                       {"offset", point(p + Vec3{0, 2 + heightAt(d, t), 0})}});
    }
  }
  json pillars = json::array();
  if (!d.heights.empty()) {
    for (float t = 0.f; t <= 1.f; t += 0.01f) {
      const float h = heightAt(d, t);
      if (h < 4) continue;
      PathFrame f = frameAt(record, t);
      for (float side : {-1.f, 1.f}) {
        Vec3 p = f.point + f.normal * (side * (kGroundWidth / 2 - 4));
        pillars.push_back({{"shape", "cylinder"}, {"radius", 2.5}, {"height", h + 4}, {"segments", 8}, {"color", "#9c968a"},
                           {"offset", point(p + Vec3{0, (h + 4) / 2 - 4.5f, 0})}});
      }
    }
  }

  json children = json::array();
  auto add = [&](const char* name, json list) {
    if (list.empty()) return;
    children.push_back({{"name", name}, {"components", json::array({renderer({{"shape", "compound"}, {"parts", std::move(list)}})})}});
  };
  add("Land", parts);
  add("Trees", trees);
  add("Posts", posts);
  add("Pillars", pillars);
  return {{"name", "Scenery"}, {"children", children}};
}

json buildPatch(const PatchDesign& d) {
  // Markers every 150 units along x, on the centre line.
  std::vector<Vec3> markers;
  json markerObjects = json::array();
  constexpr int kMarkers = 21;
  for (int i = 0; i < kMarkers; ++i) {
    const float x = kPatchLength * float(i) / float(kMarkers - 1);
    // Prepared from the marker as the template stores it, so that preparing
    // the stored markers again gives the stored record.
    const json stored = point({x, 0, d.centreZ(x)});
    Vec3 m{stored[0].get<float>(), stored[1].get<float>(), stored[2].get<float>()};
    markers.push_back(m);
    char name[16];
    std::snprintf(name, sizeof name, i + 1 < 10 ? "CP_0%d" : "CP_%d", i + 1);
    markerObjects.push_back({{"name", name}, {"position", point(m)}});
  }
  gm::pathspline::PreparedPath prepared = gm::pathspline::preparePath(markers);
  json record = json::array();
  for (const Vec3& p : prepared.points) record.push_back(exactPoint(p));

  json checkPoints = {{"name", "CheckPoints"},
                      {"components", json::array({json{{"type", "PathLineDrawerCS"},
                                                       {"Parameterized_CPPositions", record},
                                                       {"fPathLength", double(prepared.length)}}})},
                      {"children", markerObjects}};
  return {{"name", d.name},
          {"children", json::array({checkPoints, groundPieces(prepared.points, d, prepared.length),
                                    scenery(prepared.points, d)})}};
}

// --- main ---------------------------------------------------------------------------

int run(int argc, char** argv) {
  bool check = false;
  fs::path content;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--check") check = true;
    else if (a == "--help" || a == "-h") {
      std::cout << "usage: prepare-paths [--check] [content-dir]\n";
      return 0;
    } else content = a;
  }
#ifdef GM_CONTENT_DIR
  if (content.empty()) content = GM_CONTENT_DIR;
#endif
  if (content.empty() || !fs::is_directory(content / "templates")) {
    std::cerr << "prepare-paths: \"" << content.string() << "\" is not a content folder with templates/\n";
    return 2;
  }
  int differing = 0;
  for (const PatchDesign& d : designs()) {
    const fs::path file = content / "templates" / (d.name + ".json");
    const std::string text = toText(buildPatch(d));
    std::string existing;
    if (std::ifstream in{file, std::ios::binary}) {
      std::ostringstream s;
      s << in.rdbuf();
      existing = s.str();
    }
    if (existing == text) continue;
    if (check) {
      std::cerr << "prepare-paths: " << file.string() << " is not what the tool prepares\n";
      ++differing;
      continue;
    }
    std::ofstream out{file, std::ios::binary};
    if (!(out << text)) {
      std::cerr << "prepare-paths: cannot write " << file.string() << "\n";
      return 2;
    }
    std::cout << "prepared " << file.string() << "\n";
  }
  return differing ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
