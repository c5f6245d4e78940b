#include "platform/native/background_thread.h"

#ifdef __linux__
#include <sched.h>
#endif

namespace gm {

void markAsBackgroundWork() {
#ifdef __linux__
  sched_param p{};
  p.sched_priority = 0;
  sched_setscheduler(0, SCHED_BATCH, &p);  // 0: the calling thread; a refusal leaves it as it was
#endif
}

}  // namespace gm
