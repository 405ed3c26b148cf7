// The recognition module: the engine behind the program's recognition,
// loaded by ocr/engine_loader.cpp on first use.
#include <gmodule.h>
#include <tesseract/baseapi.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ocr/engine_module.h"

struct VellumixOcrEngine {
    tesseract::TessBaseAPI api;
};

namespace {

VellumixOcrEngine* start(const char* languages) {
    auto engine = std::make_unique<VellumixOcrEngine>();
    if (engine->api.Init(nullptr, languages, tesseract::OEM_DEFAULT, nullptr, 0, nullptr, nullptr,
                         false) != 0)
        return nullptr;  // a failed Init leaves nothing to End
    // Codes that all start with "~" exclude languages and name none to load:
    // Init succeeds, and the engine without a model crashes in its first
    // recognition.
    std::vector<std::string> loaded;
    engine->api.GetLoadedLanguagesAsVector(&loaded);
    if (std::none_of(loaded.begin(), loaded.end(),
                     [](const std::string& code) { return !code.empty(); })) {
        engine->api.End();
        return nullptr;
    }
    return engine.release();  // owned by the caller until end()
}

void end(VellumixOcrEngine* engine) {
    if (engine == nullptr)
        return;
    engine->api.End();
    delete engine;
}

char* recognize(VellumixOcrEngine* engine, const guint8* pixels, int width, int height,
                int channels, int rowstride) {
    engine->api.SetImage(pixels, width, height, channels, rowstride);
    // Owned: the engine allocates the text as an array.
    std::unique_ptr<char[]> text(engine->api.GetUTF8Text());
    // A kept engine must answer as a fresh one would: forget the page and what
    // the adaptive classifier learnt from it.
    engine->api.Clear();
    engine->api.ClearAdaptiveClassifier();
    return text != nullptr ? g_strdup(text.get()) : nullptr;
}

char* default_data_path(gboolean* started) {
    tesseract::TessBaseAPI api;
    *started =
        api.Init(nullptr, "eng", tesseract::OEM_DEFAULT, nullptr, 0, nullptr, nullptr, false) == 0;
    char* path = g_strdup(api.GetDatapath());
    api.End();
    return path;
}

const VellumixOcrModule kModule = {VELLUMIX_OCR_MODULE_ABI, start, end, recognize,
                                   default_data_path};

}  // namespace

extern "C" G_MODULE_EXPORT const VellumixOcrModule* vellumix_ocr_module(void) {
    return &kModule;
}
