// The component registry: type name -> factory and scene values.
//
// A component class says which of its members the scene may set:
//
//   static void describe(gm::FieldSet<MyComponent>& f) {
//     f.field("iLevelScore", &MyComponent::iLevelScore);
//     f.field("goTarget", &MyComponent::goTarget);   // object by path
//     f.custom("curve", [](MyComponent& c, const nlohmann::json& v, gm::FieldContext& ctx) { ... });
//   }
//
// Supported member types: int, float, bool, std::string, Vec2, Vec3, Color,
// Quat (as Euler degrees), GameObject*, Transform*, const ObjectTemplate*,
// MeshPtr, and std::vector of any of these. References to objects are
// resolved after the whole scene (or template) exists.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/content/content_error.h"
#include "engine/core/mesh.h"
#include "engine/core/world.h"

namespace gm {

// What a field reader may need: where it is (for messages) and how to resolve
// references once the objects exist.
class FieldContext {
 public:
  virtual ~FieldContext() = default;
  // "scenes/Scene_1.json: /objects/0/components/2/hTarget".
  virtual std::string where() const = 0;
  [[noreturn]] void fail(const std::string& what) const { throw ContentError(where() + ": " + what); }
  // Deferred until every object of the file exists; the callback gets the
  // object at the path (relative to the file's roots, e.g. "Player/Mesh").
  virtual void resolveObject(std::string path, std::function<void(GameObject*)> assign) = 0;
  virtual const ObjectTemplate* findTemplate(std::string_view name) = 0;
  virtual MeshPtr mesh(const nlohmann::json& recipe) = 0;
  virtual World& world() = 0;
};

namespace fieldio {
void read(const nlohmann::json& v, int& out, FieldContext& ctx);
void read(const nlohmann::json& v, float& out, FieldContext& ctx);
void read(const nlohmann::json& v, bool& out, FieldContext& ctx);
void read(const nlohmann::json& v, std::string& out, FieldContext& ctx);
void read(const nlohmann::json& v, Vec2& out, FieldContext& ctx);
void read(const nlohmann::json& v, Vec3& out, FieldContext& ctx);
void read(const nlohmann::json& v, Color& out, FieldContext& ctx);
void read(const nlohmann::json& v, Quat& out, FieldContext& ctx);
void read(const nlohmann::json& v, GameObject*& out, FieldContext& ctx);
void read(const nlohmann::json& v, Transform*& out, FieldContext& ctx);
void read(const nlohmann::json& v, const ObjectTemplate*& out, FieldContext& ctx);
void read(const nlohmann::json& v, MeshPtr& out, FieldContext& ctx);
// Lists are read element-wise; a reference inside a list is filled in later,
// so the vector is sized first and never resized afterwards.
template <class T>
void read(const nlohmann::json& v, std::vector<T>& out, FieldContext& ctx) {
  if (!v.is_array()) ctx.fail("expected a list");
  out.clear();
  out.resize(v.size());
  for (size_t i = 0; i < v.size(); ++i) read(v[i], out[i], ctx);
}
}  // namespace fieldio

using FieldReader = std::function<void(Component&, const nlohmann::json&, FieldContext&)>;

template <class C>
class FieldSet {
 public:
  explicit FieldSet(std::unordered_map<std::string, FieldReader>& readers) : readers_(readers) {}
  template <class T>
  void field(std::string_view name, T C::*member) {
    readers_[std::string(name)] = [member](Component& c, const nlohmann::json& v, FieldContext& ctx) {
      fieldio::read(v, static_cast<C&>(c).*member, ctx);
    };
  }
  // A whole number the game can only use within [min, max] (a count that
  // sizes a pool, say): anything else is a load error, not a slow death.
  void field(std::string_view name, int C::*member, int min, int max) {
    readers_[std::string(name)] = [member, min, max](Component& c, const nlohmann::json& v, FieldContext& ctx) {
      int x = 0;
      fieldio::read(v, x, ctx);
      if (x < min || x > max)
        ctx.fail("expected a whole number from " + std::to_string(min) + " to " + std::to_string(max) + ", got " +
                 std::to_string(x));
      static_cast<C&>(c).*member = x;
    };
  }
  void custom(std::string_view name, std::function<void(C&, const nlohmann::json&, FieldContext&)> fn) {
    readers_[std::string(name)] = [fn = std::move(fn)](Component& c, const nlohmann::json& v, FieldContext& ctx) {
      fn(static_cast<C&>(c), v, ctx);
    };
  }

 private:
  std::unordered_map<std::string, FieldReader>& readers_;
};

struct ComponentType {
  std::string name;
  std::function<std::unique_ptr<Component>()> create;
  std::unordered_map<std::string, FieldReader> fields;
};

class ComponentRegistry {
 public:
  template <class T>
  void add() {
    ComponentType t;
    t.name = std::string(T::kTypeName);
    t.create = [] { return std::make_unique<T>(); };
    if constexpr (requires(FieldSet<T>& f) { T::describe(f); }) {
      FieldSet<T> fs(t.fields);
      T::describe(fs);
    }
    types_[t.name] = std::move(t);
  }
  const ComponentType* find(std::string_view name) const;
  std::vector<std::string> names() const;

 private:
  std::unordered_map<std::string, ComponentType> types_;
};

// Every component type the engine itself provides.
void registerEngineComponents(ComponentRegistry& registry);

}  // namespace gm
