// Text files come from users and other programs: any bytes must read as
// lines without faults, every read must make progress, and no line may hold
// a line-end character or more bytes than the file.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/io/h/XKTextFile.h"
#include "fuzz/FuzzSupport.h"

using k2gfuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = k2gfuzz::RunFolder("textfuzz") + "/fuzz.txt";
    k2gfuzz::WriteInput(path, data, size);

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
