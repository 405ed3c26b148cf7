// What the program and its recognition module agree on. The engine and the
// libraries it needs (several dozen) live in a module of their own, loaded on
// the first use of recognition, so that a start that never recognises
// anything does not pay for loading them.
#pragma once

#include <glib.h>

// Raised whenever a member below changes meaning or place; a module built
// for another value is not used.
#define VELLUMIX_OCR_MODULE_ABI 1

// The one symbol the module exports.
#define VELLUMIX_OCR_MODULE_ENTRY "vellumix_ocr_module"

extern "C" {

struct VellumixOcrEngine;  // an initialised engine, opaque to the program

struct VellumixOcrModule {
    int abi;  // VELLUMIX_OCR_MODULE_ABI of the module's build

    // An engine initialised for `languages` ("+"-joined codes, non-empty) from
    // the engine's default data folder, or null when it cannot start.
    VellumixOcrEngine* (*start)(const char* languages);
    // Ends and frees an engine from start().
    void (*end)(VellumixOcrEngine* engine);
    // The text of an 8-bit RGB or RGBA image read in place (`channels` 3 or
    // 4, any row stride), freed with g_free; null when the engine gives no
    // text. Afterwards the engine answers the next image as a fresh one would.
    char* (*recognize)(VellumixOcrEngine* engine, const guint8* pixels, int width, int height,
                       int channels, int rowstride);
    // The engine's default data folder (g_free), found by an engine started
    // with "eng"; `started` tells whether that start succeeded. Null when the
    // engine names no folder.
    char* (*default_data_path)(gboolean* started);
};

// The module's entry: its table, valid as long as the module is loaded.
typedef const VellumixOcrModule* (*VellumixOcrModuleEntry)(void);
}
