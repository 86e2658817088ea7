#pragma once
// The message class, shared by the plain message and the serial message that
// embeds one.

#include <atomic>
#include <cstdint>

#include "framework/kernel/h/JBMessage.h"

class cJBMessage : public cIJBMessage, public cJBHeapObject {
public:
    cJBMessage() = default;
    cJBMessage(const cJBMessage&) = delete;
    cJBMessage& operator=(const cJBMessage&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    bool CreateLike(uint32_t iid, void** out) override;
    uint32_t GetType() override { return mType; }
    void SetType(uint32_t type) override;
    bool IsSameType(cIJBMessage* other) override;
    bool IsTypeLess(cIJBMessage* other) override;

    bool HasData1() override { return Has(kJBMessageHasData1); }
    JBWord GetData1() override { return mData[0]; }
    void* GetData1Ptr() override { return reinterpret_cast<void*>(mData[0]); }
    void SetData1(JBWord value) override { SetData(0, value); }
    void SetData1Ptr(const void* value) override { SetData(0, reinterpret_cast<JBWord>(value)); }
    bool HasData2() override { return Has(kJBMessageHasData2); }
    JBWord GetData2() override { return mData[1]; }
    void* GetData2Ptr() override { return reinterpret_cast<void*>(mData[1]); }
    void SetData2(JBWord value) override { SetData(1, value); }
    void SetData2Ptr(const void* value) override { SetData(1, reinterpret_cast<JBWord>(value)); }
    bool HasData3() override { return Has(kJBMessageHasData3); }
    JBWord GetData3() override { return mData[2]; }
    void* GetData3Ptr() override { return reinterpret_cast<void*>(mData[2]); }
    void SetData3(JBWord value) override { SetData(2, value); }
    void SetData3Ptr(const void* value) override { SetData(2, reinterpret_cast<JBWord>(value)); }
    bool HasData4() override { return Has(kJBMessageHasData4); }
    JBWord GetData4() override { return mData[3]; }
    void* GetData4Ptr() override { return reinterpret_cast<void*>(mData[3]); }
    void SetData4(JBWord value) override { SetData(3, value); }
    void SetData4Ptr(const void* value) override { SetData(3, reinterpret_cast<JBWord>(value)); }

    bool HasString() override { return Has(kJBMessageHasString); }
    bool GetString(uint32_t iid, void** out) override;
    void SetString(cIJBString* string) override;
    bool HasInterface() override { return Has(kJBMessageHasInterface); }
    cIJBUnknown* GetInterface() override { return mInterface; }
    void SetInterface(cIJBUnknown* value) override;
    bool HasObject() override { return Has(kJBMessageHasObject); }
    bool GetObject(uint32_t iid, void** out) override;
    void SetObject(cIJBStreamable* object) override;
    void SetData4Owned(cIJBUnknown* value) override;
    cIJBUnknown* GetData4Owned() override;

    ~cJBMessage() override;

    // For the serial form.
    uint8_t Flags() const { return mFlags; }
    void SetFlags(uint8_t flags) { mFlags = flags; }
    cIJBString* StringSlot() const { return mString; }
    cIJBStreamable* ObjectSlot() const { return mObject; }

protected:
    // An embedding object answers its own ids first and owns the deletion.
    virtual bool QueryOuter(uint32_t, void**) { return false; }
    virtual void DeleteSelf() { delete this; }

private:
    bool Has(uint8_t bit) const { return (mFlags & bit) != 0; }
    void SetData(int index, JBWord value);
    void SetFlag(uint8_t bit, bool on);

    // Messages are handed from posting threads to the main thread, so the
    // count changes atomically.
    std::atomic<uint32_t> mRefCount{0};
    uint8_t mFlags = 0;
    uint32_t mType = 0;
    JBWord mData[4] = {0, 0, 0, 0};
    cIJBString* mString = nullptr;
    cIJBUnknown* mInterface = nullptr;
    cIJBStreamable* mObject = nullptr;
    cIJBUnknown* mOwned4 = nullptr;  // the reference an owning data4 holds
};
