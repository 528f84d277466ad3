#pragma once
// Keeps a single-threaded comparison on the processor it started on, so that
// neither side of it pays for moving between processors.
#include <sched.h>

namespace oz::bench {

inline bool PinToCurrentProcessor()
{
    cpu_set_t one;
    CPU_ZERO(&one);
    const int here = sched_getcpu();
    if (here < 0)
        return false;
    CPU_SET(here, &one);
    return sched_setaffinity(0, sizeof one, &one) == 0;
}

} // namespace oz::bench
