// Keeps a menu that never came on screen from holding the input grab.
#pragma once

// Watches every change of GTK's input grab from now on (later calls do
// nothing): when the grab has gone to a menu that is not on the screen, the
// menu is closed once the main loop is idle, which gives the grab back.
void watch_for_stale_menu_grabs();
