// Display-free arithmetic of how a loaded saved image is shown.
#include "editor/load_placement.h"

#include <algorithm>

double loaded_image_zoom(double chosen, int image_width, int image_height, int device_scale,
                         int chrome_height, int work_width, int work_height) {
    if (view_size(image_width, chosen, device_scale) <= work_width &&
        chrome_height + view_size(image_height, chosen, device_scale) <= work_height)
        return chosen;
    return std::min(chosen, fitting_zoom(image_width, image_height, device_scale, chrome_height,
                                         work_width, work_height));
}

ScreenRect kept_on_work_area(const ScreenRect& work, const ScreenRect& window) {
    // Each axis is the same clamp as the vertical fit of a placement.
    return {fit_vertically(work.x, work.width, window.x, window.width),
            fit_vertically(work.y, work.height, window.y, window.height), window.width,
            window.height};
}
