/*
 * Builds policy documents whose value is itself JSON text, serialised first and then stored as a
 * string in the outer object.
 */
#include "tools/agent/policies.h"

#include <nlohmann/json.hpp>

using nlohmann::json;

std::string PolicyDocument(const std::string& type, const std::string& value) {
    // Invalid UTF-8 is replaced here, where dump would throw by default.
    return json{{"type", type}, {"value", value}}.dump(-1, ' ', false,
                                                       json::error_handler_t::replace);
}

std::string BaselineDocument(const std::vector<std::string>& prefixes) {
    // The prefix "a" gives the value text ["a"], not a nested array.
    return PolicyDocument("baseline", json(prefixes).dump());
}

std::string ThreatPolicy::Value() const {
    json value;
    // Without this, an empty list would be written as null.
    value["whiteProcess"] = json::array();
    for (const std::string& process : whiteProcesses) {
        value["whiteProcess"].push_back({{"threatenType", "tarn_watch"}, {"processFile", process}});
    }
    value["webShell"] = {
        {"webDir", webDirs},
        {"tarnWa", {{"isOpen", isOpen}, {"disposeMode", disposeMode}}},
        {"whitePaths", {{"filePaths", whiteFiles}, {"dirPaths", whiteDirs}}},
    };
    return value.dump();
}
