// The annotation window's key table, case by case.
#include "editor/key_map.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks two lookups behind the editor's keyboard handling. map_key turns a key value and modifier
// state into a command, plus a tool for the tool keys; latin_keyval_for_key finds the Latin letter
// of a key pressed under another layout. One table, kCases, feeds both map_key tests: the first
// compares each row with its expected command, the second compares map_key with itself after
// irrelevant modifier bits are added. The layout test has a table of its own, whose rows are split
// into the two parallel arrays the function takes.
constexpr guint kCtrl = GDK_CONTROL_MASK;
constexpr guint kShift = GDK_SHIFT_MASK;
constexpr guint kAlt = GDK_MOD1_MASK;
// Caps Lock must not pass for Shift. GDK_KEY_S with kCtrl | kCaps expects Save, while the same key
// value with kCtrl | kShift expects SaveAs, so the state decides and not the case of the letter.
constexpr guint kCaps = GDK_LOCK_MASK;
constexpr guint kNum = GDK_MOD2_MASK;
// Super can show up as GDK's virtual bit, as the Mod4 bit it is usually mapped to, or as both, so
// the tests set the two together.
constexpr guint kSuper = GDK_SUPER_MASK | GDK_MOD4_MASK;

// One key press and the expected answer. Letters have separate key values for upper and lower
// case, so a row gives the exact value the event would carry as well as the modifiers.
struct Case {
    const char* name;
    guint keyval;
    guint state;
    KeyCommand command;
    // Numeric value of the expected tool, read only in rows whose command is Tool. The 0 in the
    // other rows is filler. Renumbering the tools changes what these rows must say.
    int tool;
};

// clang-format off
const Case kCases[] = {
    {"Escape", GDK_KEY_Escape, 0, KeyCommand::Close, 0},
    {"Ctrl+Shift+Alt+Escape", GDK_KEY_Escape, kCtrl | kShift | kAlt, KeyCommand::Close, 0},
    {"Ctrl+w", GDK_KEY_w, kCtrl, KeyCommand::Close, 0},
    {"Ctrl+W", GDK_KEY_W, kCtrl | kShift, KeyCommand::Close, 0},
    {"Ctrl+Alt+F4", GDK_KEY_F4, kCtrl | kAlt, KeyCommand::Close, 0},
    {"Alt+F4", GDK_KEY_F4, kAlt, KeyCommand::Close, 0},
    {"F4", GDK_KEY_F4, 0, KeyCommand::None, 0},
    {"Ctrl+F4", GDK_KEY_F4, kCtrl, KeyCommand::None, 0},
    {"w", GDK_KEY_w, 0, KeyCommand::None, 0},

    {"Ctrl++", GDK_KEY_plus, kCtrl | kShift, KeyCommand::ZoomIn, 0},
    {"Ctrl+=", GDK_KEY_equal, kCtrl, KeyCommand::ZoomIn, 0},
    {"Ctrl+KP_Add", GDK_KEY_KP_Add, kCtrl, KeyCommand::ZoomIn, 0},
    {"Ctrl+-", GDK_KEY_minus, kCtrl, KeyCommand::ZoomOut, 0},
    {"Ctrl+KP_Subtract", GDK_KEY_KP_Subtract, kCtrl, KeyCommand::ZoomOut, 0},
    {"Ctrl+0", GDK_KEY_0, kCtrl, KeyCommand::ZoomReset, 0},
    {"Ctrl+KP_0", GDK_KEY_KP_0, kCtrl | kNum, KeyCommand::ZoomReset, 0},
    {"Ctrl+,", GDK_KEY_comma, kCtrl, KeyCommand::Settings, 0},
    {"Ctrl+c", GDK_KEY_c, kCtrl, KeyCommand::Copy, 0},
    {"Ctrl+Shift+C", GDK_KEY_C, kCtrl | kShift, KeyCommand::Copy, 0},
    {"Ctrl+o", GDK_KEY_o, kCtrl, KeyCommand::Ocr, 0},
    {"Ctrl+p", GDK_KEY_p, kCtrl, KeyCommand::Print, 0},
    {"Ctrl+s", GDK_KEY_s, kCtrl, KeyCommand::Save, 0},
    {"Ctrl+S with Caps Lock", GDK_KEY_S, kCtrl | kCaps, KeyCommand::Save, 0},
    {"Ctrl+Shift+S", GDK_KEY_S, kCtrl | kShift, KeyCommand::SaveAs, 0},
    {"Ctrl+t", GDK_KEY_t, kCtrl, KeyCommand::ToolbarToggle, 0},
    {"Ctrl+z", GDK_KEY_z, kCtrl, KeyCommand::Undo, 0},
    {"Ctrl+Shift+Z", GDK_KEY_Z, kCtrl | kShift, KeyCommand::Redo, 0},
    {"Ctrl+y", GDK_KEY_y, kCtrl, KeyCommand::Redo, 0},
    {"Ctrl+Y", GDK_KEY_Y, kCtrl | kShift, KeyCommand::Redo, 0},
    {"Ctrl+Alt+z", GDK_KEY_z, kCtrl | kAlt, KeyCommand::Undo, 0},
    {"Ctrl+m is not a key", GDK_KEY_m, kCtrl, KeyCommand::None, 0},
    {"Ctrl+Left is not a key", GDK_KEY_Left, kCtrl, KeyCommand::None, 0},
    {"Ctrl+F11 is not a key", GDK_KEY_F11, kCtrl, KeyCommand::None, 0},

    {"p", GDK_KEY_p, 0, KeyCommand::Tool, 1},
    {"Alt+p", GDK_KEY_p, kAlt, KeyCommand::Tool, 1},
    {"P", GDK_KEY_P, kShift, KeyCommand::Tool, 1},
    {"m", GDK_KEY_m, 0, KeyCommand::Tool, 2},
    {"l", GDK_KEY_l, 0, KeyCommand::Tool, 3},
    {"r", GDK_KEY_r, 0, KeyCommand::Tool, 4},
    {"R with Caps Lock", GDK_KEY_R, kCaps, KeyCommand::Tool, 4},
    {"r with Num Lock and Super", GDK_KEY_r, kNum | kSuper, KeyCommand::Tool, 4},
    {"Shift+R", GDK_KEY_R, kShift, KeyCommand::Tool, 5},
    {"Shift+r with Caps Lock", GDK_KEY_r, kShift | kCaps, KeyCommand::Tool, 5},
    {"a", GDK_KEY_a, 0, KeyCommand::Tool, 6},
    {"c", GDK_KEY_c, 0, KeyCommand::Tool, 7},
    {"o", GDK_KEY_o, 0, KeyCommand::Tool, 8},
    {"b", GDK_KEY_b, 0, KeyCommand::Tool, 9},
    {"t", GDK_KEY_t, 0, KeyCommand::Tool, 10},
    {"[", GDK_KEY_bracketleft, 0, KeyCommand::LineWidthThinner, 0},
    {"]", GDK_KEY_bracketright, 0, KeyCommand::LineWidthThicker, 0},
    {"Left", GDK_KEY_Left, 0, KeyCommand::PrevImage, 0},
    {"Shift+Right", GDK_KEY_Right, kShift, KeyCommand::NextImage, 0},
    {"Page_Up", GDK_KEY_Page_Up, 0, KeyCommand::OpacityUp, 0},
    {"Page_Down", GDK_KEY_Page_Down, 0, KeyCommand::OpacityDown, 0},
    {"Delete", GDK_KEY_Delete, 0, KeyCommand::Delete, 0},
    {"KP_Delete", GDK_KEY_KP_Delete, 0, KeyCommand::Delete, 0},
    {"F1", GDK_KEY_F1, 0, KeyCommand::About, 0},
    {"F11", GDK_KEY_F11, 0, KeyCommand::ToolbarToggle, 0},
    {"Alt+F11", GDK_KEY_F11, kAlt, KeyCommand::ToolbarToggle, 0},

    {"digit 5 goes on to the focused widget", GDK_KEY_5, 0, KeyCommand::None, 0},
    {"0 without Control", GDK_KEY_0, 0, KeyCommand::None, 0},
    {"+ without Control", GDK_KEY_plus, kShift, KeyCommand::None, 0},
    {"s without Control", GDK_KEY_s, 0, KeyCommand::None, 0},
    {"z without Control", GDK_KEY_z, 0, KeyCommand::None, 0},
    {"Return", GDK_KEY_Return, 0, KeyCommand::None, 0},
};
// clang-format on

TEST(KeyMap, EveryRowOfTheTable) {
    for (const Case& c : kCases) {
        // A failed EXPECT does not stop the loop, so the trace is what ties each failure to its
        // row.
        SCOPED_TRACE(c.name);
        const KeyAction action = map_key(c.keyval, c.state);
        EXPECT_EQ(action.command, c.command);
        // The first test leaves the tool open for other commands; only a Tool row makes a promise
        // about it.
        if (c.command == KeyCommand::Tool) {
            EXPECT_EQ(static_cast<int>(action.tool), c.tool);
        }
    }
}

// Compares two calls of map_key with each other and not with the table, so a row that is wrong in
// the same way both times passes here and is caught by the test above.
TEST(KeyMap, IgnoredBitsNeverChangeTheResult) {
    // Every case gives the same answer with Caps Lock, Num Lock, Super and
    // the pointer button bits added.
    const guint noise = kCaps | kNum | kSuper | GDK_BUTTON1_MASK | GDK_MOD3_MASK | GDK_MOD5_MASK;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const KeyAction plain = map_key(c.keyval, c.state);
        // OR leaves a bit that the row already has as it is: "Ctrl+S with Caps Lock" keeps kCtrl |
        // kCaps and only gains the other bits.
        const KeyAction noisy = map_key(c.keyval, c.state | noise);
        EXPECT_EQ(plain.command, noisy.command);
        // Compared for every command, not just Tool, so map_key has to leave the tool at a value
        // that does not depend on the ignored bits.
        EXPECT_EQ(plain.tool, noisy.tool);
    }
}

// One hardware key as the keymap lists it: its value in each group and level.
struct Entry {
    // The group is the layout's index in the keymap. Level 0 is the key without Shift, level 1
    // with it.
    int group, level;
    guint keyval;
};

// One key of a keyboard with several layouts, and the Latin value that should stand in for the
// pressed one.
struct LatinCase {
    const char* name;
    guint pressed;  // the key value of the event, from the active group
    // Not sorted on purpose in some rows: "Shift held" lists level 1 before level 0, and
    // "de,ru,us" starts with group 2. Taking the first Latin entry would fail both.
    std::vector<Entry> entries;
    // 0 means there is no substitute to try.
    guint expected;
};

// The result has to come from level 0 of the lowest group that has a Latin value there. In
// "de,ru,us" group 2 offers z and group 0 offers y, so y is expected although z is listed first.
// If the pressed value is already that Latin key, in either case, the answer is 0: Q against an
// entry q gives nothing new.
TEST(LatinKeyval, LowestLatinGroupOfTheSameKeyUnshifted) {
    using E = Entry;
    const LatinCase cases[] = {
        {"us,ru with ru active",
         GDK_KEY_Cyrillic_ka,
         {E{0, 0, GDK_KEY_r}, E{0, 1, GDK_KEY_R}, E{1, 0, GDK_KEY_Cyrillic_ka},
          E{1, 1, GDK_KEY_Cyrillic_KA}},
         GDK_KEY_r},
        {"ru,us: the Latin group is not the first",
         GDK_KEY_Cyrillic_ka,
         {E{0, 0, GDK_KEY_Cyrillic_ka}, E{0, 1, GDK_KEY_Cyrillic_KA}, E{1, 0, GDK_KEY_r},
          E{1, 1, GDK_KEY_R}},
         GDK_KEY_r},
        {"Shift held: the unshifted letter, Shift stays in the state",
         GDK_KEY_Cyrillic_KA,
         {E{1, 1, GDK_KEY_R}, E{1, 0, GDK_KEY_r}, E{0, 0, GDK_KEY_Cyrillic_ka}},
         GDK_KEY_r},
        {"de,ru,us: the lowest Latin group wins",
         GDK_KEY_Cyrillic_ya,
         {E{2, 0, GDK_KEY_z}, E{1, 0, GDK_KEY_Cyrillic_ya}, E{0, 0, GDK_KEY_y}},
         GDK_KEY_y},
        {"brackets count as Latin",
         GDK_KEY_Cyrillic_hardsign,
         {E{0, 0, GDK_KEY_bracketright}, E{1, 0, GDK_KEY_Cyrillic_hardsign}},
         GDK_KEY_bracketright},
        {"the Latin group active: nothing else to try",
         GDK_KEY_q,
         {E{0, 0, GDK_KEY_q}, E{1, 0, GDK_KEY_Cyrillic_shorti}},
         0},
        {"Caps Lock upper case is the same key",
         GDK_KEY_Q,
         {E{0, 0, GDK_KEY_q}, E{1, 0, GDK_KEY_Cyrillic_shorti}},
         0},
        {"no Latin group",
         GDK_KEY_Greek_alpha,
         {E{0, 0, GDK_KEY_Cyrillic_ef}, E{1, 0, GDK_KEY_Greek_alpha}},
         0},
        {"Latin only on a shifted level",
         GDK_KEY_odiaeresis,
         {E{0, 0, GDK_KEY_odiaeresis}, E{0, 1, GDK_KEY_colon}},
         0},
        {"no entries", GDK_KEY_Cyrillic_ka, {}, 0},
    };
    for (const LatinCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<GdkKeymapKey> keys;
        std::vector<guint> keyvals;
        // Entry i of keys and entry i of keyvals describe the same position, the form in which GDK
        // returns the entries of a hardware key.
        for (const Entry& e : c.entries) {
            // The keycode is the same throughout because a row describes a single hardware key;
            // only group and level vary.
            keys.push_back(GdkKeymapKey{27, e.group, e.level});
            keyvals.push_back(e.keyval);
        }
        // In the "no entries" row both vectors are empty, so the count is 0 and data() may be
        // null; the function must go by the count.
        EXPECT_EQ(latin_keyval_for_key(c.pressed, keys.data(), keyvals.data(),
                                       static_cast<int>(keys.size())),
                  c.expected);
    }
}

}  // namespace
