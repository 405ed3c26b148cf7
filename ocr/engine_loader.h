// Finding and loading the recognition module, once per process.
#pragma once

#include <string>
#include <vector>

#include "ocr/engine_module.h"

// The module's table, loaded on the first call and kept loaded until exit;
// null when no usable module was found, with the reason in `error` (from
// every call, not only the first).
const VellumixOcrModule* ocr_engine_module(std::string* error);

// The files tried for the module by the program file `exe` (its real path),
// in order: the build tree's own module when `exe` lies inside the build tree
// of a developer build, then the installed one beside `exe` (the library
// folder of the prefix the program runs from), then the one of the prefix it
// was configured for.
std::vector<std::string> ocr_engine_module_candidates(const char* exe);
