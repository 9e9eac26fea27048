#pragma once

#include <set>
#include <string>

using StringSet = std::set<std::string>;

// What one "threat" policy asks of the plugin.
struct PolicyState {
    bool isOpen = false;
    StringSet webDirs;
    std::string disposeMode;  // "2" answers uncovered events with verdict 1; all others only report
};
