// Text files come from users and other programs: any bytes must read as
// lines without faults, every read must make progress, and no line may hold
// a line-end character or more bytes than the file.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/io/h/XKTextFile.h"

namespace {

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

// One private folder per run, below K2G_TEST_TMP, TMPDIR or /tmp.
const std::string& Folder() {
    static const std::string folder = [] {
        const char* base = getenv("K2G_TEST_TMP");
        if (!base || !*base)
            base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/textfuzz-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        Check(mkdtemp(buffer.data()) != nullptr);
        return std::string(buffer.data());
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = Folder() + "/fuzz.txt";
    FILE* f = std::fopen(path.c_str(), "wb");
    Check(f != nullptr);
    if (size)
        Check(std::fwrite(data, 1, size, f) == size);
    std::fclose(f);

    cXKTextFile* file = new cXKTextFile(path.c_str());
    file->AddRef();
    cXKString line;
    size_t lines = 0;
    size_t bytes = 0;
    int32_t last = -1;
    while (file->ReadLine(line)) {
        Check(++lines <= size + 1);
        Check(file->GetPosition() > last);
        last = file->GetPosition();
        for (uint32_t i = 0; i < line.Length(); ++i)
            Check(line.Data()[i] != '\r' && line.Data()[i] != '\n');
        bytes += line.Length();
        Check(bytes <= size);
    }
    file->Release();
    unlink(path.c_str());
    return 0;
}
