// Writing policy documents as the agent delivers them.
#pragma once

#include <string>
#include <vector>

// `value` is JSON text, and is not checked.
std::string PolicyDocument(const std::string& type, const std::string& value);

std::string BaselineDocument(const std::vector<std::string>& prefixes);

struct ThreatPolicy {
    bool isOpen = true;
    std::string disposeMode = "2";
    std::vector<std::string> webDirs{};
    std::vector<std::string> whiteProcesses{};
    std::vector<std::string> whiteFiles{};
    std::vector<std::string> whiteDirs{};

    std::string Value() const;
    std::string Document() const { return PolicyDocument("threat", Value()); }
};
