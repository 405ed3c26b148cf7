// The settings store between tests.
#pragma once

#include "settings/settings.h"

namespace vxtest {

// Puts every setting back as the first call found the store, and returns
// the store. The first call takes that copy, so it must come before
// anything changes the store (the GUI test binaries call it before their
// first test); the file path is part of it, so a case that points the store
// at a file of its own does so for that case only.
Settings* reset_settings();

}  // namespace vxtest
