#pragma once

#include <cstdio>
#include <string>

#include "common/owner.h"

using UniqueFile = Owner<std::FILE*, std::fclose>;

// Opens a file in binary mode; null, with `errno` set, if that fails. Others may read it
// meanwhile, and may write it too unless it is opened for writing here.
UniqueFile OpenFileUtf8(const std::string& path, bool write, bool append);

// The rest of a stream. A null stream and a read error give an empty string.
std::string ReadToEnd(std::FILE* file);

// The bytes of the file at a UTF-8 path; empty if it cannot be opened or read.
std::string ReadWholeFile(const char* path);
