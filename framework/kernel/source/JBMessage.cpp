#include "framework/kernel/h/JBMessage.h"

#include <mutex>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/source/JBMessageObject.h"
#include "framework/text/h/JBString.h"

// ---------------------------------------------------------------- cJBMessage

cJBMessage::~cJBMessage() {
    if (mOwned4)
        mOwned4->Release();
    if (mObject)
        mObject->Release();
    if (mInterface)
        mInterface->Release();
    if (mString)
        mString->Release();
}

bool cJBMessage::QueryInterface(uint32_t iid, void** out) {
    if (!out)
        return false;
    if (iid == kJBIID_cIJBUnknown || iid == kJBIID_cIJBMessage || iid == kJBIID_cJBMessage) {
        *out = static_cast<cIJBMessage*>(this);
        AddRef();
        return true;
    }
    return QueryOuter(iid, out);
}

uint32_t cJBMessage::AddRef() { return mRefCount.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t cJBMessage::Release() {
    // A count of 0 or 1 deletes; the test and the decrement are one step so
    // that two racing releases cannot both delete.
    uint32_t seen = mRefCount.load(std::memory_order_acquire);
    for (;;) {
        if (seen <= 1) {
            DeleteSelf();
            return 0;
        }
        if (mRefCount.compare_exchange_weak(seen, seen - 1, std::memory_order_acq_rel))
            return seen - 1;
    }
}

bool cJBMessage::CreateLike(uint32_t iid, void** out) {
    cJBMessage* message = new cJBMessage();
    if (!message->QueryInterface(iid, out)) {
        delete message;
        return false;
    }
    message->SetType(mType);
    return true;
}

void cJBMessage::SetType(uint32_t type) {
    mType = type;
    SetFlag(kJBMessageHasType, type != 0);
}

bool cJBMessage::IsSameType(cIJBMessage* other) { return other && other->GetType() == mType; }

bool cJBMessage::IsTypeLess(cIJBMessage* other) { return other && mType < other->GetType(); }

void cJBMessage::SetData(int index, JBWord value) {
    mData[index] = value;
    mFlags |= static_cast<uint8_t>(kJBMessageHasData1 << index);
}

void cJBMessage::SetFlag(uint8_t bit, bool on) {
    mFlags = on ? static_cast<uint8_t>(mFlags | bit) : static_cast<uint8_t>(mFlags & ~bit);
}

// Takes the new reference before dropping the old one, so setting the value
// a slot already holds keeps it alive.
template <class T>
static void ReplaceSlot(T*& slot, T* value) {
    if (value)
        value->AddRef();
    T* old = slot;
    slot = value;
    if (old)
        old->Release();
}

void cJBMessage::SetData4Owned(cIJBUnknown* value) {
    ReplaceSlot(mOwned4, value);
    SetData(3, reinterpret_cast<JBWord>(value));
}

cIJBUnknown* cJBMessage::GetData4Owned() {
    return mOwned4 && Has(kJBMessageHasData4) && mData[3] == reinterpret_cast<JBWord>(mOwned4) ? mOwned4 : nullptr;
}

cIJBMessage* JBTakeData4Message(cIJBMessage* message) {
    cIJBUnknown* held = message ? message->GetData4Owned() : nullptr;
    void* out = nullptr;
    if (!held || !held->QueryInterface(kJBIID_cIJBMessage, &out))
        return nullptr;
    return static_cast<cIJBMessage*>(out);
}

bool cJBMessage::GetString(uint32_t iid, void** out) {
    return mString && mString->QueryInterface(iid, out);
}

void cJBMessage::SetString(cIJBString* string) {
    ReplaceSlot(mString, string);
    SetFlag(kJBMessageHasString, string != nullptr);
}

void cJBMessage::SetInterface(cIJBUnknown* value) {
    ReplaceSlot(mInterface, value);
    SetFlag(kJBMessageHasInterface, value != nullptr);
}

bool cJBMessage::GetObject(uint32_t iid, void** out) {
    return mObject && mObject->QueryInterface(iid, out);
}

void cJBMessage::SetObject(cIJBStreamable* object) {
    ReplaceSlot(mObject, object);
    SetFlag(kJBMessageHasObject, object != nullptr);
}

// ---------------------------------------------------------------- cJBSerialMessage

namespace {

class cJBSerialMessage final : public cIJBSerialMessage, public cIJBStreamable, public cJBHeapObject {
public:
    cJBSerialMessage() { mMessage.mOuter = this; }
    cJBSerialMessage(const cJBSerialMessage&) = delete;
    cJBSerialMessage& operator=(const cJBSerialMessage&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out)
            return false;
        if (iid == kJBIID_cIJBSerialMessage) {
            *out = static_cast<cIJBSerialMessage*>(this);
            AddRef();
            return true;
        }
        if (iid == kJBIID_cIJBStreamable) {
            *out = static_cast<cIJBStreamable*>(this);
            AddRef();
            return true;
        }
        return mMessage.QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return mMessage.AddRef(); }
    uint32_t Release() override { return mMessage.Release(); }

    cIJBMessage* GetMessage() override { return &mMessage; }
    uint8_t GetSerialFlag() override { return mSerialFlag; }
    void SetSerialFlag(uint8_t flag) override { mSerialFlag = flag; }

    bool Write(cXKOStream& stream) override;
    bool Read(cXKIStream& stream) override;
    uint32_t GetClassId() override { return kJBCLSID_cJBSerialMessage; }

private:
    // The embedded message shares its count with this object: its last
    // release deletes the whole, and the serial ids reach this object.
    class Embedded final : public cJBMessage {
    public:
        cJBSerialMessage* mOuter = nullptr;

    protected:
        bool QueryOuter(uint32_t iid, void** out) override {
            if (iid == kJBIID_cIJBSerialMessage || iid == kJBIID_cIJBStreamable)
                return mOuter->QueryInterface(iid, out);
            return false;
        }
        void DeleteSelf() override { delete mOuter; }
    };

    Embedded mMessage;
    uint8_t mSerialFlag = 0;
};

// Data words keep their 32-bit width on the wire; a word in memory may be
// wider (it may carry a pointer), and only its low half is written.
bool WriteWord(cXKOStream& stream, JBWord word) {
    return stream.WriteUInt32(static_cast<uint32_t>(word));
}

bool cJBSerialMessage::Write(cXKOStream& stream) {
    cJBMessage& m = mMessage;
    const uint8_t flags = m.Flags();
    bool ok = stream.WriteUInt8(flags) && stream.WriteUInt32(m.GetType());
    if (ok && (flags & kJBMessageHasData1))
        ok = WriteWord(stream, m.GetData1());
    if (ok && (flags & kJBMessageHasData2))
        ok = WriteWord(stream, m.GetData2());
    if (ok && (flags & kJBMessageHasData3))
        ok = WriteWord(stream, m.GetData3());
    if (ok && (flags & kJBMessageHasObject)) {
        cIJBStreamable* object = m.ObjectSlot();
        ok = stream.WriteUInt32(object->GetClassId()) && object->Write(stream);
    }
    if (ok && (flags & kJBMessageHasString))
        ok = stream.WriteString(*m.StringSlot());
    if (ok && (flags & kJBMessageHasData4))
        ok = WriteWord(stream, m.GetData4());
    return ok;
}

bool cJBSerialMessage::Read(cXKIStream& stream) {
    // Everything is read into locals first: a stream that ends early or holds
    // garbage leaves the message as it was.
    uint8_t flags = 0;
    uint32_t type = 0;
    uint32_t data[4] = {0, 0, 0, 0};
    cJBRefPtr<cIJBStreamable> object;
    cJBRefPtr<cIJBString> string;
    bool ok = stream.ReadUInt8(&flags) && stream.ReadUInt32(&type);
    for (int i = 0; ok && i < 3; ++i)
        if (flags & (kJBMessageHasData1 << i))
            ok = stream.ReadUInt32(&data[i]);
    if (ok && (flags & kJBMessageHasObject)) {
        uint32_t classId = 0;
        ok = stream.ReadUInt32(&classId);
        cIJBCOM* com = GetCOM();
        if (ok && classId != 0 && com &&
            com->GetClassObject(classId, kJBIID_cIJBStreamable, object.ReceiveInto()) && object)
            ok = object->Read(stream);
    }
    if (ok && (flags & kJBMessageHasString)) {
        string = new cXKString();
        ok = stream.ReadString(*string);
    }
    if (ok && (flags & kJBMessageHasData4))
        ok = stream.ReadUInt32(&data[3]);
    if (!ok)
        return false;

    cJBMessage& m = mMessage;
    m.SetObject(object.Get());
    m.SetString(string.Get());
    m.SetType(type);
    for (int i = 0; i < 4; ++i)
        if (flags & (kJBMessageHasData1 << i)) {
            switch (i) {
            case 0: m.SetData1(data[0]); break;
            case 1: m.SetData2(data[1]); break;
            case 2: m.SetData3(data[2]); break;
            default: m.SetData4(data[3]); break;
            }
        }
    // The data bits are the stream's; the type and slot bits say what the
    // message now holds (an object whose class is unknown stays empty).
    const uint8_t dataBits = kJBMessageHasData1 | kJBMessageHasData2 | kJBMessageHasData3 |
                             kJBMessageHasData4;
    m.SetFlags(static_cast<uint8_t>((flags & dataBits) | (m.Flags() & ~dataBits)));
    return true;
}

}  // namespace

bool JBCreateMessage(uint32_t classId, uint32_t iid, void** out) {
    if (!out)
        return false;
    cIJBUnknown* object = nullptr;
    if (classId == kJBCLSID_cJBMessage)
        object = static_cast<cIJBMessage*>(new cJBMessage());
    else if (classId == kJBCLSID_cJBSerialMessage)
        object = static_cast<cIJBSerialMessage*>(new cJBSerialMessage());
    else
        return false;
    if (!object->QueryInterface(iid, out)) {
        *out = nullptr;
        object->Release();  // the count is 0: this deletes it
        return false;
    }
    return true;
}

cIJBUnknown* JBNewMessageObject() { return static_cast<cIJBMessage*>(new cJBMessage()); }

cIJBUnknown* JBNewSerialMessageObject() {
    cJBSerialMessage* serial = new cJBSerialMessage();
    return serial->GetMessage();
}

cIJBMessage* JBNewMessage(uint32_t type) {
    cJBMessage* message = new cJBMessage();
    message->AddRef();
    message->SetType(type);
    return message;
}

void JBRegisterMessageClasses(cJBCOMDirector& director) {
    director.RegisterClassFactory(kJBCLSID_cJBMessage, &JBNewMessageObject);
    director.RegisterClassFactory(kJBCLSID_cJBSerialMessage, &JBNewSerialMessageObject);
    director.RegisterClassFactory(kJBCLSID_cJBMessageServer, &JBNewMessageServerObject);
    director.RegisterClassFactory(kJBCLSID_cJBMessageQueueRegistry, &JBNewMessageQueueRegistryObject);
}

// ---------------------------------------------------------------- helpers

cIJBMessageServer* FetchMessageServer() {
    cIJBFrameWork* framework = GetFrameWork();
    void* server = nullptr;
    if (!framework || !framework->FindService(kJBSID_MessageServer, kJBIID_cIJBMessageServer, &server))
        return nullptr;
    return static_cast<cIJBMessageServer*>(server);
}

static bool ForEachId(const JBMessageIdSet& ids, cIJBMessageTarget* receiver,
                      cIJBMessageServer* server, bool subscribe) {
    cJBRefPtr<cIJBMessageServer> fetched;
    if (!server) {
        fetched = cJBRefPtr<cIJBMessageServer>::Adopt(FetchMessageServer());
        server = fetched.Get();
        if (!server)
            return false;
    }
    for (uint32_t id : ids) {
        if (subscribe)
            server->Subscribe(receiver, id);
        else
            server->Unsubscribe(receiver, id);
    }
    return true;
}

bool MessageIdsSubscribe(const JBMessageIdSet& ids, cIJBMessageTarget* receiver,
                         cIJBMessageServer* server) {
    return ForEachId(ids, receiver, server, true);
}

bool MessageIdsUnsubscribe(const JBMessageIdSet& ids, cIJBMessageTarget* receiver,
                           cIJBMessageServer* server) {
    return ForEachId(ids, receiver, server, false);
}

// ---------------------------------------------------------------- descriptors

namespace {

// Function-local, so units may register from their static initialisers
// whatever order those run in.
JBMessageRegistry& BaseRegistry() {
    static JBMessageRegistry registry = JBMessageRegistry();
    return registry;
}

std::recursive_mutex& RegistryMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

constinit bool gRegistryStarted = false;

}  // namespace

const JBMessageRegistry& MessageRegistryAdd(uint32_t id, const JBMessageDescriptor& descriptor) {
    std::lock_guard<std::recursive_mutex> lock(RegistryMutex());
    JBMessageRegistry& registry = BaseRegistry();
    if (!gRegistryStarted) {
        // Marked first: the framework's own registrations come back here.
        gRegistryStarted = true;
        RegisterConnectionChangedMsg();
        RegisterAttributeInfosUpdatedMsg();
    }
    if (id != 0)
        registry[id] = descriptor;
    return registry;
}

const JBMessageRegistry& GetMessageRegistry() { return MessageRegistryAdd(0, JBMessageDescriptor{}); }

JBMessageDescriptor FindMessageDescriptor(const JBMessageRegistry& registry, uint32_t id) {
    auto it = registry.find(id);
    return it != registry.end() ? it->second : JBMessageDescriptor{};
}

void RegisterConnectionChangedMsg() {
    MessageRegistryAdd(kJBMsgConnectionChanged,
                       {kJBMsgConnectionChanged, "ConnectionChanged", 1, 0xDB27D6D4, 2, 4});
}

void RegisterAttributeInfosUpdatedMsg() {
    MessageRegistryAdd(kJBMsgAttributeInfosUpdated,
                       {kJBMsgAttributeInfosUpdated, "AttributeInfosUpdated", 1, 0x7B256782, 2, 12});
}

void RegisterCommonMsgs() {
    RegisterConnectionChangedMsg();
    RegisterAttributeInfosUpdatedMsg();
}
