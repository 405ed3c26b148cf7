// A picture of the whole X screen as it is now, for an overlay that cannot
// be transparent because no compositing manager runs.
#pragma once

#include <gdk/gdk.h>

#include "app/owned.h"

// Whether a window with transparent pixels shows the desktop through them.
bool screen_is_composited();

// The root window's pixels, windows included, copied into a surface that
// lives on the X server next to the screen: the copy is one request on the
// server, and no pixel travels to the program. Null without a root window.
// The copy is queued like any request, so it is taken before a window that
// is mapped after this call appears on the screen.
CairoSurfacePtr take_screen_picture(GdkWindow* root);

// A picture taken as soon as the display is open, while the rest of the
// start-up goes on, for the first overlay of the process: the server copies
// the screen while the program waits on other things.
// take_screen_picture_ahead() keeps one (replacing any kept before);
// screen_picture_taken_ahead() hands it over, null when none is kept or the
// screen has changed size since; discard_screen_picture_ahead() frees one
// that no overlay took, which holds as much server memory as the screen.
void take_screen_picture_ahead(GdkWindow* root);
CairoSurfacePtr screen_picture_taken_ahead(GdkWindow* root);
void discard_screen_picture_ahead();
