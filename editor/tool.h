// The annotation tools, as the toolbar stores them on its buttons ("tool-enum")
// and the key map returns them. No GTK, so display-free code can name them.
#pragma once

#include <cstdint>

enum class Tool : int32_t {
    Pen = 1,
    Marker = 2,
    Line = 3,
    Rectangle = 4,
    FilledRect = 5,
    Arrow = 6,
    Trim = 7,
    Mosaic = 8,
    Blur = 9,
    Text = 10,
};
