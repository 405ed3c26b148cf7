// Progress lines of the capture code on standard output, flushed at once so
// that a reader on a pipe sees each line when it happens.
#pragma once

#include <glib.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

inline void capture_trace(const char* format, ...) G_GNUC_PRINTF(1, 2);

inline void capture_trace(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

// Timestamps of the steps from a selection's release to the first frame of
// its window, on standard error when VELLUMIX_TIMING is set in the
// environment. The clock is the system's monotonic clock in microseconds, the
// one a timer in another process reads too, so its events and these steps
// line up. Costs one getenv per process when off.
inline bool timing_enabled() {
    static const bool enabled = std::getenv("VELLUMIX_TIMING") != nullptr;
    return enabled;
}

inline void timing_mark(const char* step) {
    if (!timing_enabled())
        return;
    std::fprintf(stderr, "[timing] %lld %s\n", static_cast<long long>(g_get_monotonic_time()),
                 step);
    std::fflush(stderr);
}
