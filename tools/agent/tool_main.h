#pragma once

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <exception>

// The frame of a command-line tool: lines end as the calling shell expects, and an exception
// becomes a message and a failing exit code.
template <class Body>
int RunTool(Body body) {
    _setmode(_fileno(stdout), _O_BINARY);
    try {
        body();
        return 0;
    } catch (const std::exception& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "error: %s\n", error.what());
        return 1;
    }
}
