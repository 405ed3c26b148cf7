// Automatic save names.
#include "files/save_name.h"

std::string save_time_stamp(time_t when) {
    struct tm local = {};
    localtime_r(&when, &local);
    // The 19 characters and the terminating null fill this exactly.
    char buffer[20] = {};
    if (strftime(buffer, sizeof buffer, "%Y-%m-%d_%H-%M-%S", &local) == 0)
        return "0000-00-00_00-00-00";  // a year beyond 9999 does not fit
    return buffer;
}

// For folder "F" and stamp "S", counter 0 gives "F/Vellumix_S.png" and counter 2 gives
// "F/Vellumix_S_2.png".
std::string save_candidate_path(const std::string& folder, const std::string& stamp,
                                unsigned long counter) {
    std::string path = folder + "/Vellumix_" + stamp;
    if (counter > 0)
        path += "_" + std::to_string(counter);
    return path + ".png";
}

bool same_path_text(const std::string& a, const std::string& b) {
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i] != b[j])
            return false;
        const bool slash = a[i] == '/';
        ++i;
        ++j;
        // After a matching slash both sides skip the rest of their run: in "F//a.png" and
        // "F/a.png", i moves to 3 and j to 2, both at "a".
        if (slash) {
            while (i < a.size() && a[i] == '/')
                ++i;
            while (j < b.size() && b[j] == '/')
                ++j;
        }
    }
    // Both must be used up, so "F/" and "F" differ.
    return i == a.size() && j == b.size();
}
