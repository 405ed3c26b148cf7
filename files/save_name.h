// Automatic save names and the path comparison used to find a saved file in
// the folder listing. No GTK.
#pragma once

#include <ctime>
#include <string>

// The local time as "%Y-%m-%d_%H-%M-%S" (19 characters).
std::string save_time_stamp(time_t when);

// folder + "/Vellumix_" + stamp (+ "_" + counter when counter > 0) + ".png".
// The folder is used as given, so a trailing slash yields a doubled one.
std::string save_candidate_path(const std::string& folder, const std::string& stamp,
                                unsigned long counter);

// Whether two path strings name the same entry once runs of slashes are
// taken as one ("F//a.png" and "F/a.png").
bool same_path_text(const std::string& a, const std::string& b);
