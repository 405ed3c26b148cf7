// Display-free arithmetic of how a loaded saved image is shown: the zoom it
// gets and where the grown or shrunk window goes, so that the whole window
// stays on the monitor it is on.
#pragma once

#include "editor/placement.h"

// The zoom a loaded image is shown at: `chosen` (the user's) while the image
// and `chrome_height` of bars fit the work area at it, otherwise the zoom a
// capture of that size opens at (fitting_zoom), never above `chosen`.
double loaded_image_zoom(double chosen, int image_width, int image_height, int device_scale,
                         int chrome_height, int work_width, int work_height);

// `window` moved the least distance to lie wholly within `work`; one larger
// than the work area starts at its left or top edge, where the title bar and
// the window's first controls can still be reached.
ScreenRect kept_on_work_area(const ScreenRect& work, const ScreenRect& window);
