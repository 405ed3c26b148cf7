// The recognition engine behind the OCR command, kept initialised between
// requests with the same language string.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string>

struct VellumixOcrEngine;
struct VellumixOcrModule;

class TextRecognizer {
public:
    enum class Status {
        Text,           // the engine returned a text (possibly empty)
        NoText,         // the engine returned no text object
        EngineFailed,   // the engine could not start with the language string
        ModuleMissing,  // the recognition module could not be loaded
    };
    struct Result {
        Status status = Status::NoText;
        std::string text;
        std::string error;  // why, with ModuleMissing
    };

    // The one recognizer of the process; its engine lives until exit or drop().
    static TextRecognizer& shared();

    TextRecognizer();
    ~TextRecognizer();
    TextRecognizer(const TextRecognizer&) = delete;
    TextRecognizer& operator=(const TextRecognizer&) = delete;

    // Recognises `image` (8-bit RGB or RGBA, any row stride) with the languages
    // of `language`, passed to the engine unchanged. The pixels are read in
    // place, not copied or converted here.
    Result recognize(const GdkPixbuf* image, const std::string& language);

    // Ends the kept engine; the next request starts a fresh one.
    void drop();
    // Whether an engine initialised for `language` is kept.
    bool keeps(const std::string& language) const;

private:
    const VellumixOcrModule* module_ = nullptr;  // set with the first engine
    VellumixOcrEngine* engine_ = nullptr;        // owned, ended by drop()
    std::string language_;                       // what engine_ was initialised with
};
