// The window-geometry arithmetic on values another client or a hand-edited
// file may hold: no overflow (UndefinedBehaviorSanitizer stops at one), a
// clipped rectangle always on the screen, parsed extents only from exactly
// four items.
// fuzz-sources: capture/geometry.cpp
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "capture/geometry.h"

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

// Covers the whole int range, negative sides included. One statement per field fixes the order in
// which they take input.
SelectionRect any_rect(FuzzedDataProvider& in) {
    SelectionRect r;
    r.x = in.ConsumeIntegral<int>();
    r.y = in.ConsumeIntegral<int>();
    r.width = in.ConsumeIntegral<int>();
    r.height = in.ConsumeIntegral<int>();
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);

    const SelectionRect drag =
        normalized_selection(in.ConsumeIntegral<int>(), in.ConsumeIntegral<int>(),
                             in.ConsumeIntegral<int>(), in.ConsumeIntegral<int>());
    // A drag without width or height passes; only a negative side aborts.
    require(drag.width >= 0 && drag.height >= 0);

    // A property as the server hands it over: any number of longs.
    std::vector<long> items(in.ConsumeIntegralInRange<size_t>(0, 6));
    for (long& item : items)
        item = in.ConsumeIntegral<long>();
    FrameExtents extents;
    const bool parsed = parse_frame_extents(items.data(), items.size(), extents);
    // The count alone decides: four items parse whatever their values, while three or five do not.
    require(parsed == (items.size() == 4));
    // Inputs without four items get arbitrary extents instead, so the arithmetic below still meets
    // extreme values.
    if (!parsed)
        extents = {in.ConsumeIntegral<int>(), in.ConsumeIntegral<int>(), in.ConsumeIntegral<int>(),
                   in.ConsumeIntegral<int>()};

    // Atoms come from 0 to 5, while 1, 2 and 3 are the ones passed for recognition below. Matches,
    // strangers and duplicates are therefore all frequent.
    std::vector<unsigned long> atoms(in.ConsumeIntegralInRange<size_t>(0, 8));
    for (unsigned long& atom : atoms)
        atom = in.ConsumeIntegralInRange<unsigned long>(0, 5);
    const WindowState state = parse_window_state(atoms.data(), atoms.size(), 1, 2, 3);

    const WindowMargins margins{in.ConsumeIntegral<int>(), in.ConsumeIntegral<int>(),
                                in.ConsumeIntegral<int>(), in.ConsumeIntegral<int>()};
    // The rectangle is not checked until it has been clipped; up to there only the sanitizer
    // judges these steps.
    SelectionRect rect = apply_frame_extents(any_rect(in), extents);
    if (!skips_margins(state) && margins_apply(margins))
        rect = apply_margins(rect, margins);

    const int screen_width = in.ConsumeIntegralInRange<int>(1, 16384);
    const int screen_height = in.ConsumeIntegralInRange<int>(1, 16384);
    const SelectionRect clipped = clip_to_screen(rect, screen_width, screen_height);
    // A result with just one zero side takes this branch too and must pass as a valid capture
    // size. The only empty result accepted is therefore 0, 0, 0, 0.
    if (clipped.width != 0 || clipped.height != 0) {
        require(is_valid_capture_size(clipped));
        require(clipped.x >= 0 && clipped.y >= 0);
        // Added in 64 bits so that the check cannot overflow itself. On a screen 1920 wide, x 1900
        // with width 20 passes and width 21 aborts.
        require(int64_t{clipped.x} + clipped.width <= screen_width);
        require(int64_t{clipped.y} + clipped.height <= screen_height);
    } else {
        require(clipped.x == 0 && clipped.y == 0);
    }
    return 0;
}
