// Policy documents: {"type": "baseline" or "threat", "value": JSON text}.
#include "common/barrier.h"
#include "plugin/log.h"
#include "plugin/tarn_watch.h"

namespace {

// A document may come as text in the first element of an array. That is undone only once.
JsonDocument ParsePolicyText(const char* text) {
    JsonDocument document = JsonDocument::Parse(text);
    const Json& root = document.Root();
    if (!root.is_array()) return document;
    if (root.empty() || !root.front().is_string()) return {};
    return JsonDocument::Parse(root.front().get_ref<const std::string&>());
}

void ReadWebShell(const Json& webShell, PolicyState& state) {
    if (const Json* webDir = FindMember(webShell, "webDir")) {
        state.webDirs.merge(webDir->get<StringSet>());
    }

    const Json* settings = FindMember(webShell, "tarnWa");
    if (!settings) return;
    if (const Json* isOpen = FindMember(*settings, "isOpen")) isOpen->get_to(state.isOpen);
    if (const Json* mode = FindMember(*settings, "disposeMode")) mode->get_to(state.disposeMode);
}

}  // namespace

// The way of every policy, stored or delivered.
void TarnWatch::EnforcePolicy(const std::string& text) {
    PolicyState state;
    if (!ApplyPolicy(text.c_str(), state)) return;

    if (m_localMonitorOn) state.webDirs = m_localMonitorPaths;
    SendConfig(std::move(state));
}

// True if `state` now holds the settings of a threat document. Lists that a document has replaced
// stay replaced even if it fails further on.
bool TarnWatch::ApplyPolicy(const char* text, PolicyState& state) noexcept {
    if (!text) return false;

    return Guarded(false, [&] {
        const JsonDocument document = ParsePolicyText(text);
        const std::string type = GetJsonString(document.Root(), "type");
        if (type == "baseline") ApplyBaseline(document.Root());
        if (type != "threat") return false;

        const JsonDocument threat = JsonDocument::Parse(GetJsonString(document.Root(), "value"));
        return ApplyThreat(threat.Root(), state);
    });
}

bool TarnWatch::ApplyThreat(const Json& threat, PolicyState& state) {
    if (!threat.is_object()) return false;

    LoadWhiteProcess(threat);
    state.isOpen = false;
    if (const Json* webShell = FindMember(threat, "webShell")) {
        LoadWhitePaths(*webShell);
        ReadWebShell(*webShell, state);
    }
    LOG_INFO("tarnWatch is open:[%s], webDir size:[%d] disposeMode:[%s]", TextOf(state.isOpen),
             CountOf(state.webDirs), state.disposeMode.c_str());
    return true;
}

// Empty unless `value` is an object with such a string.
std::string TarnWatch::GetJsonString(const Json& value, const char* key) {
    const Json* member = FindMember(value, key);
    return member && member->is_string() ? member->get<std::string>() : std::string();
}
