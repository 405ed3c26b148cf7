// The annotation window's placement on a 1920 x 1080 screen.
// session-options: --screen 1920x1080x24
#include "support/placement_checks.h"
