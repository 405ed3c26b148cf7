// Finding and loading the recognition module, once per process.
#include "ocr/engine_loader.h"

#include <gmodule.h>

#include <cstdlib>

#include "app/config.h"
#include "ocr/build_module.h"

namespace {

struct Loaded {
    const VellumixOcrModule* module = nullptr;
    std::string error;
};

#ifdef VELLUMIX_BUILD_TREE
bool inside_folder(const std::string& path, const char* folder) {
    g_autofree char* real_folder = realpath(folder, nullptr);
    if (real_folder == nullptr)
        return false;
    const std::string prefix = std::string(real_folder) + "/";
    return path.compare(0, prefix.size(), prefix) == 0;
}
#endif

// The engine runs parts of a recognition on OpenMP thread teams as large as the
// machine has cores. On a busy machine those threads wait for each other and a
// recognition takes several times as long as on one thread. With dynamic
// adjustment the runtime sizes each team by the cores the load leaves free, so
// an idle machine still gets every core. Looked up among the module's own
// libraries, which are not in the program's global scope: the engine may be
// built without OpenMP, and neither the program nor the module links it.
void let_engine_threads_follow_the_load(GModule* module) {
    gpointer symbol = nullptr;
    if (g_module_symbol(module, "omp_set_dynamic", &symbol) && symbol != nullptr)
        reinterpret_cast<void (*)(int)>(symbol)(1);
}

Loaded load() {
    Loaded loaded;
    g_autofree char* exe = realpath("/proc/self/exe", nullptr);
    std::string tried;
    for (const std::string& path : ocr_engine_module_candidates(exe)) {
        if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
            tried += (tried.empty() ? "" : ", ") + path;
            continue;
        }
        // Local binding: the engine's libraries stay out of the program's
        // symbol scope.
        GModule* module = g_module_open(path.c_str(), G_MODULE_BIND_LOCAL);
        if (module == nullptr) {
            loaded.error = g_module_error();
            return loaded;
        }
        gpointer entry = nullptr;
        const VellumixOcrModule* table = nullptr;
        if (g_module_symbol(module, VELLUMIX_OCR_MODULE_ENTRY, &entry) && entry != nullptr)
            table = reinterpret_cast<VellumixOcrModuleEntry>(entry)();
        if (table == nullptr || table->abi != VELLUMIX_OCR_MODULE_ABI) {
            loaded.error = path + ": not a recognition module of this version";
            g_module_close(module);
            return loaded;
        }
        // Never unloaded: the engine's static objects end at exit, after ours.
        g_module_make_resident(module);
        let_engine_threads_follow_the_load(module);
        loaded.module = table;
        return loaded;
    }
    loaded.error = "no recognition module at " + tried;
    return loaded;
}

}  // namespace

const VellumixOcrModule* ocr_engine_module(std::string* error) {
    static const Loaded loaded = load();
    if (loaded.module == nullptr && error != nullptr)
        *error = loaded.error;
    return loaded.module;
}

std::vector<std::string> ocr_engine_module_candidates(const char* exe) {
    std::vector<std::string> candidates;
    if (exe != nullptr) {
#ifdef VELLUMIX_BUILD_TREE
        if (inside_folder(exe, VELLUMIX_BUILD_TREE))
            candidates.push_back(VELLUMIX_BUILD_OCR_MODULE);
#endif
        g_autofree char* bindir = g_path_get_dirname(exe);
        g_autofree char* beside =
            g_build_filename(bindir, VELLUMIX_OCR_MODULE_FROM_BINDIR, nullptr);
        g_autofree char* canonical = g_canonicalize_filename(beside, nullptr);
        candidates.push_back(canonical);
    }
    if (candidates.empty() || candidates.back() != VELLUMIX_OCR_MODULE_INSTALLED)
        candidates.push_back(VELLUMIX_OCR_MODULE_INSTALLED);
    return candidates;
}
