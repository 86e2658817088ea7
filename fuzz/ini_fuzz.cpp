// Settings files are edited by hand and by other programs: any bytes must
// index, answer look-ups and take an edit without faults, and an edited key
// must read back as written.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/io/h/XKIniFile.h"
#include "fuzz/FuzzSupport.h"

namespace {

using k2gfuzz::Check;

struct Names {
    std::vector<std::string> items;
    static void Add(const char* name, const char*, void* user) {
        static_cast<Names*>(user)->items.push_back(name);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = k2gfuzz::RunFolder("inifuzz") + "/fuzz.ini";
    k2gfuzz::WriteInput(path, data, size);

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
