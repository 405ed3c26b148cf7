// The Settings command of the annotation window.
#include "editor/floating_window.h"
#include "settings/settings_dialog.h"

void FloatingWindow::handle_settings() {
    if (window == nullptr)
        return;
    new SettingsDialog(window);  // owns itself until its dialog is destroyed
}
