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

// Defined in editor/shape_render.h; scoped enums of int, so declaring them
// here keeps this header free of cairo and GDK.
enum class PreviewKind;
enum class ShapeKind;

// What a drag with a tool shows while it runs and, for the shape tools, what
// its commit draws (Line for the tools that draw no shape).
struct ToolKinds {
    PreviewKind preview;
    ShapeKind shape;
};
ToolKinds kinds_of(Tool tool);
