// Where the agent keeps its files. Results are UTF-8, with separators exactly as their source has
// them.
#pragma once

#include <string>

// AGENT_ROOT_DIR, else the registry's install path, else the default directory. Never empty.
std::string GetAgentRootDir();

// The "InstallPath" of the agent's uninstall entry, unexpanded; empty unless it is a sound string.
std::string ReadInstallPathFromRegistry();

std::string GetPolicyFilePath(const char* name);
