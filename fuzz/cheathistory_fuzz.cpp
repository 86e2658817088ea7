// Console history files are the player's own, edited by hand or by other
// programs: any bytes load as history lines and save again without faults,
// and the saved file replaces its target whole.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/cheats/h/QHCheatConsoleControls.h"
#include "commandparser/cheats/h/QHCheatConsole.h"
#include "framework/system/h/JBRefCount.h"
#include "fuzz/FuzzSupport.h"

using k2gfuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string folder = k2gfuzz::RunFolder("cheathistory");
    const std::string in = folder + "/in.txt";
    const std::string out = folder + "/out.txt";
    k2gfuzz::WriteInput(in, data, size);
    unlink(out.c_str());

    cIJBUnknown* object = QHCreateCheatConsole();
    cJBRefPtr<cIQHCheatConsole> console;
    Check(object->QueryInterface(kJBIID_cIQHCheatConsole, console.ReceiveInto()));
    object->Release();
    console->SetHistoryFile(in.c_str());
    // The output file does not exist: it adds nothing and becomes the file
    // the console saves to when it goes.
    console->SetHistoryFile(out.c_str());
    console.Reset();
    Check(access(out.c_str(), F_OK) == 0);

    unlink(in.c_str());
    unlink(out.c_str());
    return 0;
}
