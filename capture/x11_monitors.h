// The monitors of the X screen as the X server lists them (RandR 1.5),
// including those made with `xrandr --setmonitor` that have no output of
// their own (a wide screen split in two), which GDK leaves out.
#pragma once

#include <vector>

#include "capture/screen_capture.h"

// The monitors in GDK's screen coordinates (device pixels divided by
// `scale`); empty when the server cannot say.
std::vector<SelectionRect> x11_monitors(int scale);
