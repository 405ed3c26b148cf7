// The annotation window's drawing style and the settings keys it is kept in.
// No widgets, so the mapping is tested without a display.
#pragma once

#include "editor/shape_render.h"

class Settings;

// The style a window starts with: the Drawing keys of the store.
ShapeStyle style_from_settings(const Settings& settings);

// Writes into the store the members of `after` that differ from `before`, a
// colour as all four of its keys. The others keep what the store has: the
// settings dialog may have changed them since the window took its copy, and a
// window must not put its older values back.
void store_style_changes(Settings& settings, const ShapeStyle& before, const ShapeStyle& after);
