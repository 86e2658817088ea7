#pragma once
// Texts about a person's past events: a token text item per event record,
// the object text record of the event's object (its name, description,
// icon and two pairs of texts), and the cache that keeps one text record
// per object id and builds the items of a person.

#include <cstdint>
#include <string>

#include "framework/kernel/h/JBPersistKey.h"
#include "framework/kernel/h/JBUnknown.h"

constexpr uint32_t kQHIID_cIQHTokenTextItem = 0x8CE453EC;
constexpr uint32_t kQHIID_cIQHObjectTextRecord = 0x0CE45384;
constexpr uint32_t kQHIID_cIQHEventTextCache = 0x2CE456A1;
constexpr uint32_t kQHCLSID_cQHEventTextCache = 0x2CE4569D;

// An event record of a person's memory summary: seven words.
struct sQHEventRecord {
    uint32_t objectGuid = 0;
    uint32_t subjectGuid = 0;
    int32_t type = 0;
    int32_t valueA = 0, valueB = 0, valueC = 0;
    int32_t number = 0;
};

class cIQHObjectTextRecord : public cIJBUnknown {
public:
    virtual int32_t GetValue() = 0;
    virtual bool GetFlagA() = 0;
    virtual bool GetFlagB() = 0;
    virtual std::string GetName() = 0;
    virtual std::string GetDescription() = 0;
    // next: the text for female subjects.
    virtual std::string GetFirstText(bool next) = 0;
    virtual std::string GetSecondText(bool next) = 0;
    virtual cJBResourceKey GetIconKey() = 0;

protected:
    virtual ~cIQHObjectTextRecord() = default;
};

class cIQHTokenTextItem : public cIJBUnknown {
public:
    virtual uint32_t GetObjectGuid() = 0;
    virtual uint32_t GetSubjectGuid() = 0;
    virtual int32_t GetKind() = 0;
    virtual int32_t GetNumber() = 0;
    virtual int32_t GetValueA() = 0;
    virtual int32_t GetValueB() = 0;
    virtual int32_t GetValueC() = 0;
    virtual bool GetFlagA() = 0;
    virtual bool GetFlagB() = 0;
    virtual bool GetOwnerMatch() = 0;
    virtual cIJBUnknown* GetPerson() = 0;  // no reference added
    virtual std::string GetTextA() = 0;
    virtual std::string GetTextB() = 0;
    virtual cIQHObjectTextRecord* GetTextSource() = 0;  // no reference added
    // The name of the subject's catalog entry; false without one.
    virtual bool GetSubject(std::string& name) = 0;

protected:
    virtual ~cIQHTokenTextItem() = default;
};

// The list a panel fills with the items: our own small interface until the
// panel's list exists.
class cIQHTextItemList {
public:
    virtual void Begin() = 0;
    virtual void Append(cIQHTokenTextItem* item) = 0;
    virtual bool Close() = 0;

protected:
    ~cIQHTextItemList() = default;
};

class cIQHEventTextCache : public cIJBUnknown {
public:
    virtual void Init() = 0;
    virtual void Clear() = 0;
    // person: the person whose memory summary gives the events.
    virtual bool BuildTextItems(cIJBUnknown* person, cIQHTextItemList* out) = 0;
    // The record of the object id (no reference added), or null; a failed
    // load is tried again on the next call.
    virtual cIQHObjectTextRecord* GetTextRecord(int32_t objectId) = 0;

protected:
    virtual ~cIQHEventTextCache() = default;
};

// Creators (count 0).
cIJBUnknown* QHCreateEventTextCache();
// A token text item from an event record and its person; texts from source.
cIQHTokenTextItem* QHCreateTokenTextItem(const sQHEventRecord& record, cIJBUnknown* person);
void QHSetTokenTexts(cIQHTokenTextItem& item, cIQHObjectTextRecord* source);
// Null when the object is unknown or not of object type 15.
cIQHObjectTextRecord* QHCreateObjectTextRecord(int32_t objectId);
// "$Subject" and "$Constant[:table[:entry]]" of a text, for the item's
// subject and object.
void QHReplaceEventTokens(cIQHTokenTextItem& item, std::string& text);
