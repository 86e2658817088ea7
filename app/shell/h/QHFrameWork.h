#pragma once
// The game's framework. It starts and stops the services in their three
// priority bands like the base framework, but holds a fixed set of game
// services back: they are initialised in their band and then left unticked
// until the game asks for them with the resume message, and the suspend
// message stops ticking them again. Its message pump offers every message to
// the application's pre-translation hook before dispatching it.

#include <cstdint>
#include <vector>

#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBMessage.h"

// Framework messages that resume and suspend the held-back game services.
constexpr uint32_t kQHMsgResumeGameServices = 205;
constexpr uint32_t kQHMsgSuspendGameServices = 206;
// Sent synchronously right after the persistence system started, so that
// its subscribers can read the string tables before the next service starts.
constexpr uint32_t kQHMsgPersistInitialised = 0xCE1505FD;

// The service ids held back until the resume message, in their fixed order.
// Four of them belong to optional components that nothing here registers.
constexpr uint32_t kQHSuspendedServiceIds[] = {
    0x6BAA8BA3, 0xEB7D6513, 0x2B33D319, 0x9B3798F7, 0x4A037EE3, 0xDAE3783F, 0x7A3E667D, 0x9A353CE8,
    0x056B906E, 0x8AF76DC8, 0xE92DB716, 0x1835D96F, 0x0BD09B0B, 0x67780399, 0x6778039A,
};

class cQHFrameWork final : public cJBFrameWork {
public:
    cQHFrameWork();
    ~cQHFrameWork() override;
    cQHFrameWork(const cQHFrameWork&) = delete;
    cQHFrameWork& operator=(const cQHFrameWork&) = delete;

    // The base's ids, then the message receiver (kJBIID_cIJBMessageTarget).
    bool QueryInterface(uint32_t iid, void** out) override;

    // Ticks only the services that are marked running.
    bool Tick(uint32_t tickCount) override;
    bool StartServicesHigh() override;
    bool StopServicesHigh() override;
    // Returns the exit code carried by the quit message.
    // Runs until the quit message. A close request posted to the thread
    // (kWmClose with window 0, the form a termination signal takes) quits.
    int32_t MessagePump() override;

    // True for the ids of the held-back set.
    static bool IsSuspendedService(uint32_t serviceId);
    // The ids the framework's receiver is subscribed to while services run.
    const JBMessageIdSet& GetMessageIds() const { return mMessageIds; }

private:
    void OnCloseRequest(int signal);

    // The receiver of the resume and suspend messages. It lives inside the
    // framework and shares its lifetime, so it counts no references itself.
    class cReceiver final : public cIJBMessageTarget {
    public:
        explicit cReceiver(cQHFrameWork& owner) : mOwner(owner) {}
        bool QueryInterface(uint32_t iid, void** out) override;
        uint32_t AddRef() override;
        uint32_t Release() override;
        bool DoMessage(cIJBMessage* message) override;

    private:
        cQHFrameWork& mOwner;
    };

    bool OnMessage(cIJBMessage* message);
    // A held-back service is started and stopped but never marked running
    // here. In the high band, where the persistence system starts, its
    // subscribers are told that it is up.
    bool StartBandService(cIJBSystemService* service, eServiceBand band) override;
    bool StopBandService(cIJBSystemService* service) override;

    JBMessageIdSet mMessageIds;
    cReceiver mReceiver;
};
