/*
 * Publishes every change to the handler list as a new copy swapped in for the current one. add and
 * remove pass update an edit, which it reapplies to a fresh copy until the swap succeeds; the
 * replaced list joins a retired chain that the destructor frees. raise and count load the pointer
 * once and work on that one list throughout.
 */
#include "game/ads/ad_event.h"

#include <algorithm>

namespace gm {

AdEvent::~AdEvent() {
  delete current_.load();
  for (List* l = retired_.load(); l;) {
    List* next = l->retiredNext;
    delete l;
    l = next;
  }
}

template <class Change>
void AdEvent::update(Change change) {
  List* seen = current_.load(std::memory_order_acquire);
  auto* fresh = new List;
  while (true) {
    // A failed swap reloads seen, so the copy restarts from the list that won; keeping the earlier
    // copy would drop the other thread's change.
    fresh->handlers = seen ? seen->handlers : std::vector<Handler>{};
    change(fresh->handlers);
    if (current_.compare_exchange_weak(seen, fresh, std::memory_order_acq_rel, std::memory_order_acquire)) break;
  }
  if (seen) retire(seen);
}

void AdEvent::retire(List* list) {
  List* head = retired_.load(std::memory_order_relaxed);
  do {
    list->retiredNext = head;
  } while (!retired_.compare_exchange_weak(head, list, std::memory_order_release, std::memory_order_relaxed));
}

void AdEvent::add(Handler handler) {
  update([&](std::vector<Handler>& hs) { hs.push_back(handler); });
}

void AdEvent::remove(Handler handler) {
  update([&](std::vector<Handler>& hs) {
    auto it = std::find(hs.rbegin(), hs.rend(), handler);
    // base() of a reverse iterator points one past its element, hence the step: removing a from
    // {a, b, a} erases index 2.
    if (it != hs.rend()) hs.erase(std::next(it).base());
  });
}

void AdEvent::raise() const {
  const List* list = current_.load(std::memory_order_acquire);
  if (!list) return;
  for (const Handler& h : list->handlers) h.call(h.target);
}

size_t AdEvent::count() const {
  const List* list = current_.load(std::memory_order_acquire);
  return list ? list->handlers.size() : 0;
}

}  // namespace gm
