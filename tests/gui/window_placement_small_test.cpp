// The annotation window's placement on a 1280 x 720 screen.
// session-options: --screen 1280x720x24
#include "support/placement_checks.h"
