// The lists of saved property names are text that users edit: any bytes must
// give a set of names that are trimmed, non-empty, free of line ends, never
// comments, and no longer in total than the file.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/shell/h/QHAppProperties.h"
#include "fuzz/FuzzSupport.h"

using k2gfuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string folder = k2gfuzz::RunFolder("savedpropsfuzz") + "/";
    k2gfuzz::WriteInput(folder + "savedProps.txt", data, size);
    k2gfuzz::WriteInput(folder + "userSavedProps.txt", data, size / 2);

    cQHPropertyManager manager(false, nullptr, nullptr);
    manager.SetPropertyFolders(folder, folder, "");
    cQHPropertyManager::NameSet names;
    manager.BuildSavedNameSet(names);
    size_t bytes = 0;
    for (const std::string& name : names) {
        Check(!name.empty() && name[0] != '#');
        Check(name.front() != ' ' && name.front() != '\t' && name.back() != ' ' && name.back() != '\t');
        Check(name.find_first_of("\r\n") == std::string::npos);
        bytes += name.size();
    }
    // 16-bit files give at most one byte a character.
    Check(bytes <= size + size / 2);
    // A set once built is kept.
    const size_t count = names.size();
    manager.BuildSavedNameSet(names);
    Check(names.size() == count);

    unlink((folder + "savedProps.txt").c_str());
    unlink((folder + "userSavedProps.txt").c_str());
    return 0;
}
