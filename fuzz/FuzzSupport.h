#pragma once

// Helpers shared by the fuzz harnesses.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace k2gfuzz {

// Stops the run where a property fails, so that the fuzzer keeps the input.
inline void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

// One private folder per run, below K2G_TEST_TMP, TMPDIR or /tmp, removed at
// exit once the harness has taken its files out again. The first call's
// prefix names it.
inline const std::string& RunFolder(const char* prefix) {
    static const std::string folder = [prefix] {
        const char* base = getenv("K2G_TEST_TMP");
        if (!base || !*base)
            base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
        Check(mkdtemp(pattern.data()) != nullptr);
        // Kept in plain storage: the handler may run after the string is gone.
        static char created[4096];
        std::snprintf(created, sizeof created, "%s", pattern.c_str());
        std::atexit([] { rmdir(created); });
        return pattern;
    }();
    return folder;
}

// Replaces the file at path with the fuzz input.
inline void WriteInput(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    Check(f != nullptr);
    if (size)
        Check(std::fwrite(data, 1, size, f) == size);
    std::fclose(f);
}

}  // namespace k2gfuzz
