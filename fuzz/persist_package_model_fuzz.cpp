// A package driven by the input against a map of what it should hold:
// writes, deletes, records opened and committed or aborted, Flush, Compact
// and Revert. After every Flush the file is read again and checked. At
// points the input chooses, a Flush or a compaction is cut off after a
// number of bytes (as a process that dies): the file must then read as the
// last committed state or the new one; with in-place rewriting ("BUSY") it
// may instead be refused, never misread. Finally the file is cut short and
// opened for writing: that fails or reads, and never wipes it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "framework/system/h/JBRefCount.h"
#include "fuzz/FuzzSupport.h"
#include "persist/framework/h/JBDBSegmentPackedFile.h"
#include "persist/tests/PackageChecker.h"
#include "platform/h/PlatFile.h"

namespace {

using k2gfuzz::Check;
using k2gpackage::Bytes;
using k2gpackage::Content;

class cInput {
public:
    cInput(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    bool More() const { return mAt < mSize; }
    uint32_t Byte() { return mAt < mSize ? mData[mAt++] : 0; }
    uint32_t Word() { return Byte() | Byte() << 8; }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mAt = 0;
};

Bytes FileOf(const std::string& path) {
    Bytes out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return out;
    for (int c; (c = std::fgetc(f)) != EOF;)
        out.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return out;
}

void PutFile(const std::string& path, const Bytes& bytes) { k2gfuzz::WriteInput(path, bytes.data(), bytes.size()); }

cJBRefPtr<cJBDBSegmentPackedFile> Open(const std::string& path, bool write, uint32_t options) {
    cJBRefPtr<cJBDBSegmentPackedFile> p(new cJBDBSegmentPackedFile);
    p->Init();
    p->SetOptions(options);
    cXKString text(path.c_str());
    p->SetPath(text);
    if (!p->Open(true, write))
        return nullptr;
    return p;
}

Content ReadThrough(cJBDBSegmentPackedFile& p) {
    Content out;
    JBResourceKeyList keys;
    p.GetRecordKeys(keys, nullptr);
    for (const cJBResourceKey& key : keys) {
        const int32_t size = p.GetRecordSize(key);
        Check(size >= 0);
        Bytes bytes(static_cast<size_t>(size));
        uint32_t n = static_cast<uint32_t>(size);
        Check(p.ReadRecord(key, bytes.data(), n) == size);
        out[key] = bytes;
    }
    return out;
}

// The file as the checker and a fresh reader see it.
Content Committed(const std::string& path, uint32_t options) {
    const k2gpackage::PackageView view = k2gpackage::InspectPackage(FileOf(path));
    Check(view.error.empty() && view.contentError.empty());
    cJBRefPtr<cJBDBSegmentPackedFile> reader = Open(path, false, options);
    Check(static_cast<bool>(reader));
    Check(ReadThrough(*reader) == view.content);
    return view.content;
}

Bytes Payload(cInput& in) {
    const uint32_t kind = in.Byte();
    const uint32_t size = (kind & 3) == 0 ? in.Byte() : (kind & 3) == 1 ? in.Word() % 3000 : in.Byte() * 3;
    Bytes b(size);
    const uint32_t seed = in.Byte();
    for (uint32_t i = 0; i < size; ++i)
        b[i] = (kind & 4) ? static_cast<uint8_t>(seed + i / 16) : static_cast<uint8_t>((seed * 131 + i * 7919) >> 3);
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& folder = k2gfuzz::RunFolder("persist_package_model_fuzz");
    const std::string path = folder + "/model.package";
    std::remove(path.c_str());
    cInput in(data, size);
    const bool busy = in.Byte() & 1;
    const uint32_t options = busy ? 0x1B : 0x13;

    cJBRefPtr<cJBDBSegmentPackedFile> p = Open(path, true, options);
    Check(static_cast<bool>(p));
    Content model, committed;
    bool alive = true;
    for (int step = 0; alive && step < 64 && in.More(); ++step) {
        const cJBResourceKey key{0x100 + in.Byte() % 3, 0x7F000001, in.Byte() % 12, in.Byte() % 7 == 0 ? 3u : 0u};
        switch (in.Byte() % 10) {
        case 0:
        case 1: {
            const Bytes bytes = Payload(in);
            Check(p->WriteRecord(key, bytes.data(), static_cast<uint32_t>(bytes.size())));
            model[key] = bytes;
            break;
        }
        case 2:
            Check(p->DeleteRecord(key) == (model.erase(key) != 0));
            break;
        case 3:
        case 4: {
            // A record opened for writing, changed, then kept or dropped.
            cIJBPersistDBRecord* record = nullptr;
            Check(p->OpenRecord(key, &record, kJBRecordAccessWrite));
            Bytes bytes = model.count(key) ? model[key] : Bytes();
            const Bytes more = Payload(in);
            Check(record->SetPosition(static_cast<uint32_t>(bytes.size())) || bytes.empty());
            if (!more.empty())
                Check(record->Write(more.data(), static_cast<uint32_t>(more.size())));
            bytes.insert(bytes.end(), more.begin(), more.end());
            if (in.Byte() & 1) {
                Check(record->Commit());
                model[key] = bytes;
            } else {
                Check(record->Abort());
            }
            record->Release();
            break;
        }
        case 5:
            Check(p->Flush());
            committed = model;
            Check(Committed(path, options) == model);
            Check(ReadThrough(*p) == model);
            break;
        case 6: {
            // Without holes there is nothing to compact, and nothing is
            // written: the changes wait for the next Flush.
            Check(p->Compact());
            Check(ReadThrough(*p) == model);
            // A package rewritten in place stays "BUSY" until that Flush.
            const Bytes file = FileOf(path);
            if (busy && file.size() >= 4 && file[0] == 'B')
                break;
            const Content now = Committed(path, options);
            Check(now == model || now == committed);
            committed = now;
            break;
        }
        case 7:
            if (!busy) {
                Check(p->Revert());
                model = committed;
                Check(ReadThrough(*p) == model);
            }
            break;
        default: {
            // Cut off after budget bytes; the segment goes while the fault
            // still holds, so nothing else reaches the disk.
            const uint64_t budget = in.Word() % 8192;
            const bool compact = in.Byte() & 1;
            plat::ArmWriteFault(budget);
            const bool ok = compact ? p->Compact() : p->Flush();
            Check(ok || plat::WriteFaultTripped());
            // Closing flushes what is left, within the same budget.
            p = nullptr;
            const bool tripped = plat::WriteFaultTripped();
            plat::DisarmWriteFault();
            const Bytes file = FileOf(path);
            const k2gpackage::PackageView view = k2gpackage::InspectPackage(file);
            if (busy && view.error == "magic") {
                // Refused as it should be, and left alone.
                Check(file.size() >= 4 && file[0] == 'B' && file[1] == 'U' && file[2] == 'S' && file[3] == 'Y');
                Check(!Open(path, false, options));
                Check(!Open(path, true, options));
                Check(FileOf(path) == file);
                alive = false;
                break;
            }
            const Content now = Committed(path, options);
            Check(now == committed || now == model);
            if (!tripped)
                Check(now == model);
            model = committed = now;
            p = Open(path, true, options);
            Check(static_cast<bool>(p));
            Check(ReadThrough(*p) == model);
            break;
        }
        }
    }
    if (alive) {
        Check(p->Close());
        Check(Committed(path, options) == model);
    }
    p = nullptr;

    // A package cut short never loses what it holds by being opened.
    const Bytes file = FileOf(path);
    const size_t cut = file.empty() ? 0 : (in.Word() % file.size());
    const Bytes part(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
    PutFile(path, part);
    if (cJBRefPtr<cJBDBSegmentPackedFile> w = Open(path, true, options)) {
        Check(cut == 0 || (part.size() >= 96 && part[0] == 'D'));
        w = nullptr;
        Check(k2gpackage::InspectPackage(FileOf(path)).error.empty());
    } else {
        Check(FileOf(path) == part);
    }
    std::remove(path.c_str());
    // What an interrupted compaction left beside the package.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.path().filename().string().rfind("TempDBSegmentPackedFile_", 0) == 0)
            std::filesystem::remove(entry.path(), ec);
    return 0;
}
