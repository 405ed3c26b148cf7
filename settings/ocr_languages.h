// The catalogue of installed recognition languages and their display names.
#pragma once

#include <string>
#include <vector>

// The codes of the language data files in the engine's default data folder,
// in ascending byte order, without "osd"; "eng" and "jpn" when none is found.
std::vector<std::string> get_installed_ocr_languages();

// The native name of a language code, or the code itself when it has none.
std::string get_tesseract_display_name(const std::string& code);
