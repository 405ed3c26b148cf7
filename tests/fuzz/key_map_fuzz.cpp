// The key table on any key value and modifier state: a tool command always
// names one of the ten tools, and only Control, Shift and Alt of the state
// matter. The Latin fallback on any keymap entries gives 0 or a Basic Latin
// key value found unshifted among them.
// fuzz-sources: editor/key_map.cpp
#include <fuzzer/FuzzedDataProvider.h>

#include <gdk/gdkkeysyms.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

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
        require(action.tool >= Tool::Pen && action.tool <= Tool::Text);

    const guint counted = GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK;
    const KeyAction plain = map_key(keyval, state & counted);
    require(plain.command == action.command &&
            (action.command != KeyCommand::Tool || plain.tool == action.tool));

    const int n = in.ConsumeIntegralInRange<int>(0, 8);
    std::vector<GdkKeymapKey> keys(size_t(n) + 1);
    std::vector<guint> keyvals(size_t(n) + 1);
    for (int i = 0; i < n; ++i) {
        keys[size_t(i)].keycode = in.ConsumeIntegral<guint>();
        keys[size_t(i)].group = in.ConsumeIntegralInRange<int>(-1, 4);
        keys[size_t(i)].level = in.ConsumeIntegralInRange<int>(0, 2);
        keyvals[size_t(i)] = in.ConsumeBool() ? in.ConsumeIntegralInRange<guint>(0x20, 0x7f)
                                              : in.ConsumeIntegral<guint>();
    }
    const guint latin = latin_keyval_for_key(keyval, keys.data(), keyvals.data(), n);
    if (latin != 0) {
        require(latin >= GDK_KEY_exclam && latin <= GDK_KEY_asciitilde);
        bool listed = false;
        for (int i = 0; i < n; ++i)
            listed = listed || (keyvals[size_t(i)] == latin && keys[size_t(i)].level == 0);
        require(listed);
    }
    return 0;
}
