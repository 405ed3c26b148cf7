// The automatic save names on any time, folder, stamp and counter: the stamp
// is always 19 characters, a candidate path is folder + "/Vellumix_" + stamp
// (+ "_" + counter) + ".png" and differs for every counter, and the path
// comparison agrees with collapsing runs of slashes.
// fuzz-sources: files/save_name.cpp
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "files/save_name.h"

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

std::string collapse_slashes(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == '/' && !out.empty() && out.back() == '/')
            continue;
        out += c;
    }
    return out;
}

bool starts_with(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool ends_with(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const time_t when = in.ConsumeBool() ? in.ConsumeIntegral<time_t>()
                                         : in.ConsumeIntegralInRange<time_t>(0, 4102444800);
    require(save_time_stamp(when).size() == 19);

    const std::string folder = in.ConsumeRandomLengthString(64);
    const std::string stamp = in.ConsumeRandomLengthString(32);
    const unsigned long counter = in.ConsumeIntegral<unsigned long>();
    const unsigned long other = in.ConsumeIntegral<unsigned long>();
    const std::string path = save_candidate_path(folder, stamp, counter);
    require(starts_with(path, folder + "/Vellumix_" + stamp));
    require(ends_with(path, counter > 0 ? "_" + std::to_string(counter) + ".png" : ".png"));
    if (other != counter)
        require(save_candidate_path(folder, stamp, other) != path);

    const std::string a = in.ConsumeRandomLengthString(48);
    const std::string b = in.ConsumeBool() ? in.ConsumeRandomLengthString(48) : collapse_slashes(a);
    require(same_path_text(a, b) == (collapse_slashes(a) == collapse_slashes(b)));
    require(same_path_text(a, b) == same_path_text(b, a));
    require(same_path_text(a, a));
    return 0;
}
