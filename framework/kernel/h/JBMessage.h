#pragma once
// Framework messages and the servers that deliver them.
//
// Components that do not know each other talk through small counted message
// objects: a 32-bit message id (the type), four data words and three
// interface slots. A message server keeps, for every message id, the
// receivers that subscribed to it, in order of subscription. A message is
// either sent (delivered at once on the caller's thread) or posted (queued
// and delivered on the main thread during the server's tick). Receivers
// subscribed to id 0 receive every message, after those of the exact id.
//
// No server lock is held while a receiver runs, so a receiver may send,
// post, subscribe and unsubscribe freely.

#include <cstdint>
#include <list>
#include <map>
#include <set>

#include "framework/kernel/h/JBSystemService.h"
#include "framework/kernel/h/JBUnknown.h"
#include "framework/system/h/JBMemory.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/system/h/XKLock.h"
#include "platform/h/PlatSync.h"

class cIJBString;
class cIJBStreamable;

// ---------------------------------------------------------------- ids

constexpr uint32_t kJBCLSID_cJBMessage = 0x46DF45E7;
constexpr uint32_t kJBCLSID_cJBSerialMessage = 0xFA198BB2;
constexpr uint32_t kJBCLSID_cJBMessageServer = 0x252294E9;
constexpr uint32_t kJBCLSID_cJBMessageQueueRegistry = 0x452294DF;
constexpr uint32_t kJBCLSID_cJBWinMessageServer = 0x04063236;

constexpr uint32_t kJBIID_cIJBMessage = 0x65297976;
constexpr uint32_t kJBIID_cJBMessage = 0xA52294B4;  // the message class answers both
constexpr uint32_t kJBIID_cIJBSerialMessage = 0x9B522635;
constexpr uint32_t kJBIID_cIJBMessageTarget = 0x452294AA;
constexpr uint32_t kJBIID_cXKMessageQueue = 0xA52294CD;
constexpr uint32_t kJBIID_cIJBMessageServer = 0x652294C7;
constexpr uint32_t kJBIID_cIJBMessageQueueRegistry = 0x652294BC;
constexpr uint32_t kJBIID_cIJBWinMessageServer = 0xC1085722;
constexpr uint32_t kJBIID_cIJBWinMessageTarget = 0xE98B2F57;
constexpr uint32_t kJBIID_cXKWinMessageQueue = 0x298B2F5E;

// The servers' service ids are kJBSID_MessageServer and kJBSID_MessageServer2.
constexpr uint32_t kJBSID_MessageQueueRegistry = 0x64FA8434;

// Start and tick priority of the three services.
constexpr int32_t kJBMessageServicePriority = 5000000;

// Flag bits of a message: which parts have been set.
constexpr uint8_t kJBMessageHasType = 0x01;
constexpr uint8_t kJBMessageHasData1 = 0x02;
constexpr uint8_t kJBMessageHasData2 = 0x04;
constexpr uint8_t kJBMessageHasData3 = 0x08;
constexpr uint8_t kJBMessageHasData4 = 0x10;
constexpr uint8_t kJBMessageHasObject = 0x20;
constexpr uint8_t kJBMessageHasString = 0x40;
constexpr uint8_t kJBMessageHasInterface = 0x80;

// ---------------------------------------------------------------- messages

// A framework message. Data words may carry pointers in memory; the serial
// form keeps only their low 32 bits, so pointers never travel.
class cIJBMessage : public cIJBUnknown {
public:
    // A new message of the same type (nothing else is copied), asked for iid.
    virtual bool CreateLike(uint32_t iid, void** out) = 0;
    virtual uint32_t GetType() = 0;
    virtual void SetType(uint32_t type) = 0;
    virtual bool IsSameType(cIJBMessage* other) = 0;
    virtual bool IsTypeLess(cIJBMessage* other) = 0;  // unsigned comparison

    // Each data word has a test, two readers and two writers; the pointer
    // forms read and write the same word. Writing always marks the word as
    // set, even with 0.
    virtual bool HasData1() = 0;
    virtual JBWord GetData1() = 0;
    virtual void* GetData1Ptr() = 0;
    virtual void SetData1(JBWord value) = 0;
    virtual void SetData1Ptr(const void* value) = 0;
    virtual bool HasData2() = 0;
    virtual JBWord GetData2() = 0;
    virtual void* GetData2Ptr() = 0;
    virtual void SetData2(JBWord value) = 0;
    virtual void SetData2Ptr(const void* value) = 0;
    virtual bool HasData3() = 0;
    virtual JBWord GetData3() = 0;
    virtual void* GetData3Ptr() = 0;
    virtual void SetData3(JBWord value) = 0;
    virtual void SetData3Ptr(const void* value) = 0;
    virtual bool HasData4() = 0;
    virtual JBWord GetData4() = 0;
    virtual void* GetData4Ptr() = 0;
    virtual void SetData4(JBWord value) = 0;
    virtual void SetData4Ptr(const void* value) = 0;

    // The interface slots hold a reference each; setting null clears the
    // slot and its flag.
    virtual bool HasString() = 0;
    virtual bool GetString(uint32_t iid, void** out) = 0;
    virtual void SetString(cIJBString* string) = 0;
    virtual bool HasInterface() = 0;
    virtual cIJBUnknown* GetInterface() = 0;  // no reference added
    virtual void SetInterface(cIJBUnknown* value) = 0;
    virtual bool HasObject() = 0;
    virtual bool GetObject(uint32_t iid, void** out) = 0;
    virtual void SetObject(cIJBStreamable* object) = 0;

    // Data4 as an owning word: the message keeps a reference on value for
    // as long as it lives (or until the next owning set), and data4 holds
    // its address. A request carries its prepared reply this way, so a
    // request dropped for a missing word neither leaks the reply nor
    // leaves it dangling.
    virtual void SetData4Owned(cIJBUnknown* value) = 0;
    // The object an owning set put into data4, without a reference; null
    // when data4 was never set that way or has since been overwritten with
    // another word (a plain word is never read as a pointer).
    virtual cIJBUnknown* GetData4Owned() = 0;

protected:
    virtual ~cIJBMessage() = default;
};

// A message with a serial form: its primary interface adds one byte flag
// that the owner may use as it likes. QueryInterface with
// kJBIID_cIJBStreamable gives the Write/Read side.
class cIJBSerialMessage : public cIJBUnknown {
public:
    virtual cIJBMessage* GetMessage() = 0;  // the embedded message; no reference added
    virtual uint8_t GetSerialFlag() = 0;
    virtual void SetSerialFlag(uint8_t flag) = 0;

protected:
    ~cIJBSerialMessage() = default;
};

// Creates a message (kJBCLSID_cJBMessage) or a serial message
// (kJBCLSID_cJBSerialMessage) and asks it for iid. False for another class id
// or an interface the object does not answer (*out is then null).
bool JBCreateMessage(uint32_t classId, uint32_t iid, void** out);

// Convenience: a new plain message of type with one reference for the caller.
cIJBMessage* JBNewMessage(uint32_t type);

// The message that an owning set put into data4 of message, with a new
// reference for the caller; null when there is none.
cIJBMessage* JBTakeData4Message(cIJBMessage* message);

// The receiving side of a message server.
class cIJBMessageTarget : public cIJBUnknown {
public:
    // The servers ignore the answer; true by convention when handled.
    virtual bool DoMessage(cIJBMessage* message) = 0;

protected:
    ~cIJBMessageTarget() = default;
};

// ---------------------------------------------------------------- queues

// A locked queue of counted messages, safe to share between threads. A
// queued message is "like" m when it has m's type. Every operation takes the
// queue's lock; the event lets a worker block until something is pushed.
class cXKMessageQueue : public cJBCountedSlotsOf<cXKMessageQueue, cIJBUnknown, true> {
public:
    cXKMessageQueue();
    cXKMessageQueue(const cXKMessageQueue&) = delete;
    cXKMessageQueue& operator=(const cXKMessageQueue&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;

    virtual void PushBack(cIJBMessage* message);
    virtual void PushFront(cIJBMessage* message);
    virtual bool RemoveFirstOfType(uint32_t type);
    virtual bool RemoveFirstLike(cIJBMessage* like);
    virtual bool RemoveLastOfType(uint32_t type);
    virtual bool RemoveLastLike(cIJBMessage* like);
    virtual uint32_t RemoveAllOfType(uint32_t type);
    virtual uint32_t RemoveAllLike(cIJBMessage* like);
    virtual uint32_t Clear();
    virtual uint32_t PeekFirstType();  // 0 when empty
    virtual uint32_t PeekLastType();
    virtual bool ContainsType(uint32_t type);
    // The out forms give a new reference, or null and false when empty.
    virtual bool PeekFirst(cIJBMessage** out);
    virtual bool PeekLast(cIJBMessage** out);
    virtual bool FindFirstLike(cIJBMessage* like, cIJBMessage** out);
    virtual bool PopFirst(cIJBMessage** out);
    virtual bool PopLast(cIJBMessage** out);
    // Block until a message can be taken; always true.
    virtual bool WaitPopFirst(cIJBMessage** out);
    virtual bool WaitPopLast(cIJBMessage** out);
    virtual uint32_t GetCount();
    virtual ~cXKMessageQueue();
    virtual bool PopFirstLike(cIJBMessage* like, cIJBMessage** out);

private:
    using Item = cJBRefPtr<cIJBMessage>;
    using Items = std::list<Item, JBAllocator<Item>>;

    // Pushes with the lock held and signals when the queue was empty.
    void Push(cIJBMessage* message, bool atFront);
    bool WaitPop(cIJBMessage** out, bool first);

    Items mItems;
    cXKCriticalSection mLock;
    plat::Event mEvent;
};

// Named message queues shared between components (a system service).
class cIJBMessageQueueRegistry : public cIJBUnknown {
public:
    virtual bool GetQueue(uint32_t id, cXKMessageQueue** out) = 0;  // reference or null
    virtual bool AddQueue(uint32_t id, cXKMessageQueue* queue) = 0;  // false when taken
    virtual bool CreateQueue(uint32_t id) = 0;                       // false when taken
    virtual bool RemoveQueueObject(cXKMessageQueue* queue) = 0;
    virtual bool RemoveQueue(uint32_t id) = 0;
    virtual bool RemoveAll() = 0;
    virtual uint32_t GetQueueCount() = 0;

protected:
    ~cIJBMessageQueueRegistry() = default;
};

// ---------------------------------------------------------------- servers

class cIJBMessageServer : public cIJBUnknown {
public:
    // Delivers at once to the receivers of the message's type, then to those
    // of id 0 (for a type other than 0). Always true.
    virtual bool Send(cIJBMessage* message) = 0;
    // Queues for delivery on the next tick; the server holds a reference.
    virtual bool Post(cIJBMessage* message, bool atFront) = 0;
    // A receiver holds a reference from Subscribe until Unsubscribe; the same
    // receiver subscribed twice to one id is kept once.
    virtual bool Subscribe(cIJBMessageTarget* receiver, uint32_t id) = 0;
    virtual bool Unsubscribe(cIJBMessageTarget* receiver, uint32_t id) = 0;
    // Queues the message for one target only, delivered on the next tick.
    virtual bool PostTo(cIJBMessage* message, cIJBMessageTarget* target) = 0;
    virtual void CancelPostsTo(cIJBMessageTarget* target) = 0;
    // The tick: delivers the posted messages, then the addressed ones.
    virtual bool DeliverPosted() = 0;
    virtual uint32_t GetPostedCount() = 0;
    // Set (the default): messages posted during a tick are delivered in that
    // tick. Clear: only those that were queued when the tick began.
    virtual void SetDrainPosted(bool drain) = 0;
    virtual uint32_t GetRefCount() = 0;
    virtual bool CreateMessage(uint32_t classId, uint32_t iid, void** out) = 0;

protected:
    ~cIJBMessageServer() = default;
};

// A window message record: the kind (the message id) and three arguments.
struct cJBWinMessage {
    uint32_t kind = 0;
    uint32_t arg1 = 0;
    uint32_t arg2 = 0;
    uint32_t arg3 = 0;

    bool operator==(const cJBWinMessage&) const = default;
};

class cIJBWinMessageTarget : public cIJBUnknown {
public:
    virtual bool DoMessage(const cJBWinMessage& record) = 0;

protected:
    ~cIJBWinMessageTarget() = default;
};

// A locked queue of window message records copied by value. A record is like
// another when all four words are equal.
class cXKWinMessageQueue : public cJBCountedSlotsOf<cXKWinMessageQueue, cIJBUnknown, true> {
public:
    cXKWinMessageQueue();
    cXKWinMessageQueue(const cXKWinMessageQueue&) = delete;
    cXKWinMessageQueue& operator=(const cXKWinMessageQueue&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;

    virtual void PushBack(const cJBWinMessage& record);
    virtual void PushFront(const cJBWinMessage& record);
    virtual bool RemoveFirstOfType(uint32_t kind);
    virtual bool RemoveFirstLike(const cJBWinMessage& record);
    virtual bool RemoveLastOfType(uint32_t kind);                // does nothing: false
    virtual bool RemoveLastLike(const cJBWinMessage& record);    // does nothing: false
    virtual uint32_t RemoveAllOfType(uint32_t kind);
    virtual uint32_t RemoveAllLike(const cJBWinMessage& record);
    virtual uint32_t Clear();
    virtual uint32_t PeekFirstType();
    virtual uint32_t PeekLastType();
    virtual bool ContainsType(uint32_t kind);
    // A pointer into the queue, or null when empty. It stays valid only
    // while no other thread changes the queue.
    virtual const cJBWinMessage* PeekFirst();
    virtual const cJBWinMessage* PeekLast();
    virtual bool ContainsLike(const cJBWinMessage& record);
    virtual uint32_t PopFirstType();  // the kind removed, 0 when empty
    virtual uint32_t PopLastType();
    virtual bool RemoveFirstOfTypeAgain(uint32_t kind);
    virtual bool PopFirst(cJBWinMessage& out);
    virtual bool PopLast(cJBWinMessage& out);
    virtual bool RemoveFirstLikeAgain(const cJBWinMessage& record);
    virtual uint32_t WaitPopFirstType();
    virtual uint32_t WaitPopLastType();
    virtual bool WaitPopFirst(cJBWinMessage& out);
    virtual bool WaitPopLast(cJBWinMessage& out);
    virtual uint32_t GetCount();
    virtual ~cXKWinMessageQueue();

private:
    using Items = std::list<cJBWinMessage, JBAllocator<cJBWinMessage>>;

    void Push(const cJBWinMessage& record, bool atFront);
    void WaitForPush();

    Items mItems;
    cXKCriticalSection mLock;
    plat::Event mEvent;
};

// The second message server: the same rules as cIJBMessageServer for window
// message records carried by value. A record of kind 0 reaches nobody.
class cIJBWinMessageServer : public cIJBUnknown {
public:
    virtual bool Send(const cJBWinMessage& record) = 0;
    virtual bool Post(const cJBWinMessage& record, bool atFront) = 0;
    virtual bool Subscribe(cIJBWinMessageTarget* receiver, uint32_t kind) = 0;
    virtual bool Unsubscribe(cIJBWinMessageTarget* receiver, uint32_t kind) = 0;
    // The target is kept without a reference: cancel before it goes away.
    virtual bool PostTo(const cJBWinMessage& record, cIJBWinMessageTarget* target) = 0;
    virtual void CancelPostsTo(cIJBWinMessageTarget* target) = 0;
    virtual bool DeliverPosted() = 0;
    virtual uint32_t GetPostedCount() = 0;
    virtual void SetDrainPosted(bool drain) = 0;

protected:
    ~cIJBWinMessageServer() = default;
};

// The most receivers one Send of the window-message server reaches for one
// kind; later subscribers of that kind are skipped (and logged once).
constexpr uint32_t kJBWinMessageMaxReceivers = 384;

// Creates the message server, the queue registry or the window-message
// server by class id and asks it for iid; false for any other class id.
bool JBCreateMessageService(uint32_t classId, uint32_t iid, void** out);

// Class factories for the component object: each makes a new object with a
// count of 0. The serial message's factory gives its embedded message.
cIJBUnknown* JBNewMessageObject();
cIJBUnknown* JBNewSerialMessageObject();
cIJBUnknown* JBNewMessageServerObject();
cIJBUnknown* JBNewMessageQueueRegistryObject();
cIJBUnknown* JBNewWinMessageServerObject();

class cJBCOMDirector;
// Registers the message, the serial message, the message server and the
// queue registry with a director (the framework's class director does). The
// window-message server is registered by the application's director.
void JBRegisterMessageClasses(cJBCOMDirector& director);

// ---------------------------------------------------------------- helpers

using JBMessageIdSet = std::set<uint32_t>;

// The framework's message server with a reference for the caller, or null.
cIJBMessageServer* FetchMessageServer();

// Subscribe or unsubscribe receiver for every id of ids, in ascending order,
// at server (the framework's when null). False when there is no server.
bool MessageIdsSubscribe(const JBMessageIdSet& ids, cIJBMessageTarget* receiver,
                         cIJBMessageServer* server = nullptr);
bool MessageIdsUnsubscribe(const JBMessageIdSet& ids, cIJBMessageTarget* receiver,
                           cIJBMessageServer* server = nullptr);

// ---------------------------------------------------------------- descriptors

// Names a message id and the typed data record that goes with it.
struct JBMessageDescriptor {
    uint32_t id = 0;
    const char* name = "";  // static text
    uint32_t word3 = 0;     // 1 in every descriptor of the program
    uint32_t dataTypeId = 0;
    uint32_t word5 = 0;     // 2 in every descriptor of the program
    uint32_t word6 = 0;     // 4, or 12 for "AttributeInfosUpdated"
};

// Ordered by message id. Other units start their own registries as copies of
// the base one and add their descriptors.
using JBMessageRegistry = std::map<uint32_t, JBMessageDescriptor>;

constexpr uint32_t kJBMsgConnectionChanged = 0x5B51E806;
constexpr uint32_t kJBMsgAttributeInfosUpdated = 0xE9DD42CF;

// Stores a copy of descriptor under id (replacing one stored there) unless id
// is 0; the first call also registers the framework's own descriptors.
// Returns the process-wide base registry. Not for concurrent use: units call
// it from their static initialisers and at start-up.
const JBMessageRegistry& MessageRegistryAdd(uint32_t id, const JBMessageDescriptor& descriptor);
const JBMessageRegistry& GetMessageRegistry();
// The stored descriptor of id, or the empty descriptor.
JBMessageDescriptor FindMessageDescriptor(const JBMessageRegistry& registry, uint32_t id);
void RegisterConnectionChangedMsg();
void RegisterAttributeInfosUpdatedMsg();
void RegisterCommonMsgs();
