// Message catalogue access for user-visible texts.
#pragma once

#include <libintl.h>

#define GETTEXT_DOMAIN "Vellumix"
#define _(text) gettext(text)
#define N_(text) (text)
