// The key table on any key value and modifier state: a tool command always
// names a tool (1 to 10), nothing else does, and only Control, Shift and Alt
// of the state matter.
// fuzz-sources: editor/key_map.cpp
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>

#include "editor/key_map.h"

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const guint keyval = in.ConsumeIntegral<guint>();
    const guint state = in.ConsumeIntegral<guint>();

    const KeyAction action = map_key(keyval, state);
    if (action.command == KeyCommand::Tool)
        require(action.tool >= 1 && action.tool <= 10);
    else
        require(action.tool == 0);

    const guint counted = GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK;
    const KeyAction plain = map_key(keyval, state & counted);
    require(plain.command == action.command && plain.tool == action.tool);
    return 0;
}
