/*
 * Copies the settings store on the first call and restores that copy on every call.
 */
#include "support/settings_support.h"

namespace vxtest {

Settings* reset_settings() {
    Settings* store = Settings::instance();
    static const Settings first = *store;
    *store = first;
    return store;
}

}  // namespace vxtest
