// Progress lines of the capture code on standard output, flushed at once so
// that a reader on a pipe sees each line when it happens.
#pragma once

#include <glib.h>

#include <cstdarg>
#include <cstdio>

inline void capture_trace(const char* format, ...) G_GNUC_PRINTF(1, 2);

inline void capture_trace(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}
