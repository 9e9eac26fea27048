// The agent's folder. The plugin finds its files from the executable, which therefore lies in
// ROOT/app/bin.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

std::filesystem::path ExeFolder();
std::filesystem::path AgentRoot();
std::filesystem::path LogFile();

// Names the root in the environment, and gives it an empty log folder.
void PrepareAgentRoot();

// Follows the plugin's log as it grows, up to its first roll.
class PluginLog {
public:
    // The messages since the last call, in UTF-8 and without time and prefix.
    std::vector<std::string> Take();

    // Waits for a message that starts with `start`, among those not yet taken or awaited. Returns
    // the id of the thread that wrote it.
    DWORD Await(const std::string& start);

    // Waits like Await, and then hides the message from Take.
    void AwaitAndDrop(const std::string& start);

private:
    struct Line {
        std::string message;
        DWORD threadId;
        bool awaited;
    };

    std::vector<Line>::iterator AwaitLine(const std::string& start);
    void ReadOn();

    std::streamoff m_offset = 0;
    std::vector<Line> m_lines;
};
