// The one place that includes the coroutine header: Emscripten 3.1.6's libc++
// only ships <experimental/coroutine>, everything else has <coroutine>.
#pragma once
#if __has_include(<coroutine>) && !defined(__EMSCRIPTEN__)
#include <coroutine>
namespace gm::coro {
using std::coroutine_handle;
using std::suspend_always;
using std::suspend_never;
using std::noop_coroutine;
}  // namespace gm::coro
#else
#include <experimental/coroutine>
namespace gm::coro {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
using std::experimental::noop_coroutine;
}  // namespace gm::coro
#endif
