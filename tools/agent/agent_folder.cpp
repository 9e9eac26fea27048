/*
 * Locates the agent's folders from the executable's path and follows the plugin's log. ReadOn
 * appends newly completed lines to m_lines and moves m_offset past them; Take empties that list,
 * while the waiting methods search it through AwaitLine.
 */
#include "tools/agent/agent_folder.h"

#include <algorithm>
#include <fstream>

#include "common/host_process.h"
#include "common/text.h"
#include "kelp/log_encoding.h"
#include "tools/agent/waiting.h"

namespace fs = std::filesystem;

fs::path ExeFolder() {
    return fs::path(GetHostExePathW()).parent_path();
}

fs::path AgentRoot() {
    // From ROOT/app/bin, two steps up lead to ROOT.
    return ExeFolder().parent_path().parent_path();
}

fs::path LogFile() {
    return AgentRoot() / "log" / "tarnWatch.log";
}

void PrepareAgentRoot() {
    SetEnvironmentVariableW(kAgentRootVariable, AgentRoot().c_str());
    fs::remove_all(LogFile().parent_path());
    fs::create_directory(LogFile().parent_path());
}

std::vector<std::string> PluginLog::Take() {
    ReadOn();
    std::vector<std::string> messages;
    for (Line& line : m_lines) messages.push_back(std::move(line.message));
    m_lines.clear();
    return messages;
}

DWORD PluginLog::Await(const std::string& start) {
    const auto line = AwaitLine(start);
    // The line stays for Take, but a second Await for the same text needs another line.
    line->awaited = true;
    return line->threadId;
}

void PluginLog::AwaitAndDrop(const std::string& start) {
    m_lines.erase(AwaitLine(start));
}

std::vector<PluginLog::Line>::iterator PluginLog::AwaitLine(const std::string& start) {
    auto found = m_lines.end();
    WaitUntil("the log to say " + start, [&] {
        // Reading may move the stored lines, so the search starts afresh after it.
        ReadOn();
        found = std::find_if(m_lines.begin(), m_lines.end(), [&](const Line& line) {
            return !line.awaited && line.message.compare(0, start.size(), start) == 0;
        });
        return found != m_lines.end();
    });
    return found;
}

void PluginLog::ReadOn() {
    constexpr std::string_view kThreadTag = "][T:";
    constexpr std::string_view kLineEnd = " \r";

    std::ifstream file(LogFile(), std::ios::binary);
    file.seekg(m_offset);
    // A line that runs into the end of the file is still being written.
    for (std::string raw; std::getline(file, raw) && !file.eof();) {
        // The extra byte is the newline that getline drops: 80 characters move the offset by 81.
        m_offset += static_cast<std::streamoff>(raw.size()) + 1;
        const std::size_t tag = raw.find(kThreadTag);
        if (tag == std::string::npos) continue;  // the rest of a message with line breaks

        const auto threadId = std::stoul(raw.substr(tag + kThreadTag.size(), 10));
        raw.resize(raw.size() - kLineEnd.size());
        // The tag itself begins with a bracket, so the search starts one further on:
        // "[x][T:12]hello" leaves "hello".
        raw.erase(0, raw.find(']', tag + 1) + 1);
        m_lines.push_back({ToUtf8(NarrowToWide(raw.c_str(), kLogCodePage)), threadId, false});
    }
}
