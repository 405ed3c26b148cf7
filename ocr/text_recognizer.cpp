// The recognition engine behind the OCR command.
#include "ocr/text_recognizer.h"

#include <tesseract/baseapi.h>

#include <dlfcn.h>

#include <cstdlib>

namespace {

// The engine's language models live in a cache of the library that is itself a
// static object, made during the first Init and so destroyed before our static
// recognizer: the shared engine must end before that, from an exit handler
// registered after the cache exists.
void end_shared_engine_at_exit() {
    static const bool registered = std::atexit([] { TextRecognizer::shared().drop(); }) == 0;
    (void)registered;
}

// The engine runs parts of a recognition on OpenMP thread teams as large as the
// machine has cores. On a busy machine those threads wait for each other and a
// recognition takes several times as long as on one thread. With dynamic
// adjustment the runtime sizes each team by the cores the load leaves free, so
// an idle machine still gets every core. Looked up at run time: the engine may
// be built without OpenMP, and the program does not link it itself.
void let_engine_threads_follow_the_load() {
    static const bool done = [] {
        using SetDynamic = void (*)(int);
        if (auto set_dynamic = reinterpret_cast<SetDynamic>(dlsym(RTLD_DEFAULT, "omp_set_dynamic")))
            set_dynamic(1);
        return true;
    }();
    (void)done;
}

}  // namespace

TextRecognizer& TextRecognizer::shared() {
    static TextRecognizer recognizer;
    return recognizer;
}

TextRecognizer::TextRecognizer() = default;

TextRecognizer::~TextRecognizer() {
    drop();
}

void TextRecognizer::drop() {
    if (engine_ != nullptr)
        engine_->End();
    engine_.reset();
    language_.clear();
}

bool TextRecognizer::keeps(const std::string& language) const {
    return engine_ != nullptr && language_ == language;
}

TextRecognizer::Result TextRecognizer::recognize(const GdkPixbuf* image,
                                                 const std::string& language) {
    Result result;
    if (!keeps(language)) {
        drop();
        let_engine_threads_follow_the_load();
        auto engine = std::make_unique<tesseract::TessBaseAPI>();
        // Loading the language data is most of a request's time, which is why
        // the engine is kept for the next request with the same languages.
        // For no language the engine documents English, and "+" gets it; but an
        // empty string (or null) starts an engine without a model that crashes
        // in its first recognition.
        const char* codes = language.empty() ? "eng" : language.c_str();
        if (engine->Init(nullptr, codes, tesseract::OEM_DEFAULT, nullptr, 0, nullptr, nullptr,
                         false) != 0) {
            // A failed Init leaves nothing to End.
            result.status = Status::EngineFailed;
            return result;
        }
        engine_ = std::move(engine);
        language_ = language;
        if (this == &shared())
            end_shared_engine_at_exit();
    }

    engine_->SetImage(gdk_pixbuf_read_pixels(image), gdk_pixbuf_get_width(image),
                      gdk_pixbuf_get_height(image), gdk_pixbuf_get_n_channels(image),
                      gdk_pixbuf_get_rowstride(image));
    // Owned: the engine allocates the text as an array.
    std::unique_ptr<char[]> text(engine_->GetUTF8Text());
    if (text != nullptr) {
        result.status = Status::Text;
        result.text = text.get();
    }
    // A kept engine must answer as a fresh one would: forget the page and what
    // the adaptive classifier learnt from it.
    engine_->Clear();
    engine_->ClearAdaptiveClassifier();
    return result;
}
