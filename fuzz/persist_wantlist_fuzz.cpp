// Want lists are files a person edits or downloads: any bytes must read
// (or be refused) without a sanitizer report, with slot counts within 0 to
// 16, and what was read must write and read back the same.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "simulator/wants/h/QHWantData.h"
#include "simulator/wants/source/QHWantSimulatorImpl.h"

namespace {

using k2gfuzz::Check;

void Release(QHWantInstanceList& list) {
    for (cIQHWantInstance* want : list)
        want->Release();
    list.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    static cQHWantSimulator* sim = new cQHWantSimulator;
    const std::string& folder = k2gfuzz::RunFolder("wantlist");
    const std::string in = folder + "/in.csv", out = folder + "/out.csv";
    k2gfuzz::WriteInput(in, data, size);
    QHWantInstanceList list;
    int32_t wants = -1, fears = -1;
    if (sim->ReadWantList(in, list, wants, fears)) {
        Check(wants >= 0 && wants <= 16 && fears >= 0 && fears <= 16);
        // Every want took at least a line of the input.
        Check(list.size() <= size);
        Check(sim->WriteWantList(out, list, wants, fears));
        QHWantInstanceList again;
        int32_t w = -1, f = -1;
        Check(sim->ReadWantList(out, again, w, f));
        Check(w == wants && f == fears && again.size() == list.size());
        for (size_t i = 0; i < list.size(); ++i)
            Check(again[i]->GetWantID() == list[i]->GetWantID() && again[i]->GetStamp() == list[i]->GetStamp() &&
                  again[i]->GetFlagA() == list[i]->GetFlagA());
        Release(again);
    }
    Release(list);
    unlink(in.c_str());
    unlink(out.c_str());
    return 0;
}
