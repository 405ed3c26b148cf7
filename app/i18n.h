// Message catalogue access for user-visible texts: _() translates at run
// time, N_() only marks a string in a static table for extraction.
#pragma once

#include <libintl.h>

#define GETTEXT_DOMAIN "Vellumix"
#define _(text) gettext(text)
#define N_(text) (text)
