// Settings files are edited by hand and by other programs: any bytes must
// index, answer look-ups and take an edit without faults, and an edited key
// must read back as written.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/io/h/XKIniFile.h"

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
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/inifuzz-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        Check(mkdtemp(buffer.data()) != nullptr);
        // Kept in plain storage: the handler may run after the string is gone.
        static char created[4096];
        std::snprintf(created, sizeof created, "%s", buffer.data());
        std::atexit([] { rmdir(created); });
        return std::string(buffer.data());
    }();
    return folder;
}

struct Names {
    std::vector<std::string> items;
    static void Add(const char* name, const char*, void* user) {
        static_cast<Names*>(user)->items.push_back(name);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = Folder() + "/fuzz.ini";
    FILE* f = std::fopen(path.c_str(), "wb");
    Check(f != nullptr);
    if (size)
        Check(std::fwrite(data, 1, size, f) == size);
    std::fclose(f);

    {
        cXKIniFile ini(path.c_str());
        Names sections;
        ini.EnumSections(&Names::Add, &sections);
        for (const std::string& s : sections.items) {
            Check(ini.HasSection(s.c_str()));
            Names keys;
            Check(ini.EnumKeys(s.c_str(), &Names::Add, &keys));
            for (const std::string& k : keys.items) {
                cXKString value;
                Check(ini.GetValue(s.c_str(), k.c_str(), value));
                int32_t n;
                ini.GetInteger(s.c_str(), k.c_str(), n);
                uint8_t bytes[16];
                ini.GetBinary(s.c_str(), k.c_str(), bytes, sizeof bytes);
            }
        }

        // An edit of the first section (or a new one) reads back.
        std::string section = sections.items.empty() ? std::string("Fuzz") : sections.items.front();
        if (ini.SetValue(section.c_str(), "FuzzKey", "written")) {
            cXKString back;
            Check(ini.GetValue(section.c_str(), "fuzzkey", back));
            Check(back.EqualsCStr("written", true));
            for (const std::string& s : sections.items)
                Check(ini.HasSection(s.c_str()));
        }
    }
    unlink(path.c_str());
    return 0;
}
