// The catalogue of installed recognition languages and their display names.
#include "settings/ocr_languages.h"

#include <glib.h>

#include <cstdio>
#include <cstring>
#include <set>

#include "ocr/engine_loader.h"

namespace {

// The leading dot counts as part of the suffix, so cutting its 12 bytes from a file name leaves
// the bare language code.
constexpr const char kDataSuffix[] = ".traineddata";

// One row of the table that get_tesseract_display_name() searches; a code without a row can still
// be listed, and is then shown as the code itself.
struct DisplayName {
    const char* code;
    const char* name;
};

// Native names, deliberately not translated: a user looks for their own language.
const DisplayName kDisplayNames[] = {
    {"afr", "Afrikaans"},
    {"ara", "العربية"},
    {"bul", "Български"},
    {"ces", "Čeština"},
    {"chi_sim", "中国語（簡体字）"},
    {"chi_tra", "中国語（繁体字）"},
    {"dan", "Dansk"},
    {"deu", "Deutsch"},
    {"ell", "Ελληνικά"},
    {"eng", "English"},
    {"epo", "Esperanto"},
    {"equ", "Math / Equation"},
    {"fas", "فارسی"},
    {"fin", "Suomi"},
    {"fra", "Français"},
    {"heb", "עברית"},
    {"hin", "हिन्दी"},
    {"hrv", "Hrvatski"},
    {"hun", "Magyar"},
    {"ind", "Bahasa Indonesia"},
    {"ita", "Italiano"},
    {"jpn", "日本語"},
    {"jpn_vert", "日本語（縦書き）"},
    {"kor", "한국어"},
    {"lat", "Latina"},
    {"msa", "Bahasa Melayu"},
    {"nld", "Nederlands"},
    {"nor", "Norsk"},
    {"osd", "Orientation & Script Detection"},
    {"pol", "Polski"},
    {"por", "Português"},
    {"ron", "Română"},
    {"rus", "Русский"},
    {"spa", "Español"},
    {"srp", "Српски"},
    {"swa", "Kiswahili"},
    {"swe", "Svenska"},
    {"tha", "ไทย"},
    {"tur", "Türkçe"},
    {"ukr", "Українська"},
    {"vie", "Tiếng Việt"},
};

// Collects the stems of the data files in `folder` into `codes`; returns false
// with a description when the folder cannot be read.
bool scan_data_folder(const std::string& folder, std::set<std::string>& codes,
                      std::string& problem) {
    g_autoptr(GError) error = nullptr;
    // GLib fills in the error whenever it returns null here, so reading its message below needs no
    // check.
    GDir* dir = g_dir_open(folder.c_str(), 0, &error);
    if (dir == nullptr) {
        problem = error->message;
        return false;
    }
    const size_t suffix_length = strlen(kDataSuffix);
    // The name belongs to GLib and lasts only until the next read or the close, so the set stores
    // copies. Subfolders are not descended into.
    while (const char* name = g_dir_read_name(dir)) {
        // For "jpn_vert.traineddata" the length is 20, and 20 - 12 keeps the first 8 bytes,
        // "jpn_vert".
        const size_t length = strlen(name);
        // A file named just ".traineddata" has an empty stem and is no language.
        if (length > suffix_length && g_str_has_suffix(name, kDataSuffix))
            codes.emplace(name, length - suffix_length);
    }
    g_dir_close(dir);
    return true;
}

}  // namespace

std::vector<std::string> get_installed_ocr_languages() {
    std::set<std::string> codes;
    std::string error;
    if (const VellumixOcrModule* module = ocr_engine_module(&error)) {
        gboolean started = FALSE;
        g_autofree char* path = module->default_data_path(&started);
        // A failed start is not the end: the module may still name its folder, and that folder may
        // hold languages other than "eng".
        if (!started) {
            fprintf(stderr,
                    "Warning: Could not initialize Tesseract with 'eng' language. Trying to find "
                    "tessdata directory anyway.\n");
        }
        // A std::string must not be built from a null pointer, so a missing folder name becomes an
        // empty one and skips the scan.
        const std::string data_path = path != nullptr ? path : "";
        if (!data_path.empty()) {
            std::string problem;
            if (!scan_data_folder(data_path, codes, problem)) {
                fprintf(stderr, "Could not scan tessdata directory at %s: %s\n", data_path.c_str(),
                        problem.c_str());
            }
        }
    } else {
        fprintf(stderr, "Warning: text recognition is not available: %s\n", error.c_str());
    }
    // Erased before the emptiness test, so a folder holding only "osd" also gets the fallback
    // pair.
    codes.erase("osd");
    if (codes.empty())
        return {"eng", "jpn"};
    return {codes.begin(), codes.end()};
}

std::string get_tesseract_display_name(const std::string& code) {
    for (const DisplayName& entry : kDisplayNames) {
        // Compares the whole text, so a joined setting such as "eng+jpn" matches no row and comes
        // back unchanged.
        if (code == entry.code)
            return entry.name;
    }
    return code;
}
