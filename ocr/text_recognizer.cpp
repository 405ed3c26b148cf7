// The recognition engine behind the OCR command.
#include "ocr/text_recognizer.h"

#include <cstdlib>

#include "ocr/engine_loader.h"

namespace {

// The engine's language models live in a cache of the library that is itself a
// static object, made during the first start of an engine and so destroyed
// before our static recognizer: the shared engine must end before that, from
// an exit handler registered after the cache exists.
void end_shared_engine_at_exit() {
    static const bool registered = std::atexit([] { TextRecognizer::shared().drop(); }) == 0;
    (void)registered;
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
        module_->end(engine_);
    engine_ = nullptr;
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
        module_ = ocr_engine_module(&result.error);
        if (module_ == nullptr) {
            result.status = Status::ModuleMissing;
            return result;
        }
        // Loading the language data is most of a request's time, which is why
        // the engine is kept for the next request with the same languages.
        // For no language the engine documents English, and "+" gets it; but an
        // empty string (or null) starts an engine without a model that crashes
        // in its first recognition.
        engine_ = module_->start(language.empty() ? "eng" : language.c_str());
        if (engine_ == nullptr) {
            result.status = Status::EngineFailed;
            return result;
        }
        language_ = language;
        if (this == &shared())
            end_shared_engine_at_exit();
    }

    g_autofree char* text =
        module_->recognize(engine_, gdk_pixbuf_read_pixels(image), gdk_pixbuf_get_width(image),
                           gdk_pixbuf_get_height(image), gdk_pixbuf_get_n_channels(image),
                           gdk_pixbuf_get_rowstride(image));
    if (text != nullptr) {
        result.status = Status::Text;
        result.text = text;
    }
    return result;
}
