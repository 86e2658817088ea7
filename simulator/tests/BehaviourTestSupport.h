#pragma once
// Shared pieces of the behaviour resources' tests: records read from and
// written to bytes, and a framework with the fake simulator system.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBPersistKey.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "simulator/tests/FakeSimulatorSystem.h"

namespace behaviourtests {

// Reads bytes into object; the stream is dropped afterwards.
inline bool ReadBytes(cIJBStreamable& object, const std::string& bytes) {
    cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream);
    if (!bytes.empty())
        static_cast<cXKOStream&>(*stream).Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return object.Read(*stream);
}

inline std::string WriteBytes(cIJBStreamable& object, bool* ok = nullptr) {
    cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream);
    const bool written = object.Write(*stream);
    if (ok)
        *ok = written;
    return std::string(reinterpret_cast<const char*>(stream->GetBuffer()), stream->GetSize());
}

// A new object of a creator's class through interface I.
template <class I>
cJBRefPtr<I> Make(cIJBUnknown* (*create)(), uint32_t iid) {
    cJBRefPtr<cIJBUnknown> holder(create());
    cJBRefPtr<I> out;
    EXPECT_TRUE(holder->QueryInterface(iid, out.ReceiveInto()));
    return out;
}

inline cJBResourceKey Key(uint32_t type, uint32_t group, uint32_t instance) {
    cJBResourceKey key;
    key.type = type;
    key.group = group;
    key.instance = instance;
    return key;
}

// A framework with the fake simulator system registered.
class cSimHost {
public:
    void Start() {
        frameWork = new cJBFrameWork;
        SetGlobalFrameWork(frameWork);
        system = new simfake::cFakeSimulatorSystem;
        ASSERT_TRUE(frameWork->RegisterService(system));
    }
    void Stop() {
        if (!frameWork)
            return;
        system->Clear();
        FrameWorkShutDown();
        delete frameWork;
        SetGlobalFrameWork(nullptr);
        frameWork = nullptr;
        system = nullptr;
    }
    ~cSimHost() { Stop(); }

    cJBFrameWork* frameWork = nullptr;
    simfake::cFakeSimulatorSystem* system = nullptr;
};

}  // namespace behaviourtests
