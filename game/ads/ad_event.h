// A class-level event of the ad manager: a multicast list of handlers that
// take nothing and return nothing. Adding and removing is lock-free (a
// compare-and-swap of an immutable list), so any thread may subscribe while
// the game thread raises. Replaced lists are kept until the event itself
// goes (events are class-level, so that is at exit): a raise in progress may
// still be reading one. Subscriptions change a few times a scene, so the
// kept lists stay small.
#pragma once
#include <atomic>
#include <cstddef>
#include <vector>

namespace gm {

class AdEvent {
 public:
  // A handler names an object and one of its methods, so the same pair can be removed again.
  struct Handler {
    void* target = nullptr;
    void (*call)(void*) = nullptr;
    bool operator==(const Handler&) const = default;
  };
  template <auto Method, class T>
  static Handler bind(T* object) {
    return {object, [](void* p) { (static_cast<T*>(p)->*Method)(); }};
  }

  AdEvent() = default;
  AdEvent(const AdEvent&) = delete;
  AdEvent& operator=(const AdEvent&) = delete;
  ~AdEvent();

  void add(Handler handler);
  // Removes the last added occurrence, if any.
  void remove(Handler handler);
  // Calls every handler in the order added; a handler added or removed
  // meanwhile takes effect from the next raise. Nothing when there is none.
  void raise() const;
  size_t count() const;

 private:
  struct List {
    std::vector<Handler> handlers;
    List* retiredNext = nullptr;
  };
  template <class Change>
  void update(Change change);
  void retire(List* list);

  std::atomic<List*> current_{nullptr};
  std::atomic<List*> retired_{nullptr};
};

}  // namespace gm
