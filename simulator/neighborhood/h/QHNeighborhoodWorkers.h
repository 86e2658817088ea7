#pragma once
// The neighbourhood manager's stepped workers as the manager drives them:
// their class ids, the request messages they answer, and the worker side
// the manager starts and stops. A worker is a counted message receiver
// (QueryInterface answers 1 and the message-target id); it takes a request
// with a prepared reply in data4 (an owning word, cIJBMessage::
// SetData4Owned), runs one state per delivery of its step message and
// answers by posting the reply with data2 = 1 on success.

#include <cstdint>

#include "framework/kernel/h/JBMessage.h"

// Class ids the manager creates its workers by, in creation order.
constexpr uint32_t kQHCLSID_cQHStartupLoader = 0x0CB097E0;
constexpr uint32_t kQHCLSID_cQHLotLoader = 0x8CA4EE30;
constexpr uint32_t kQHCLSID_cQHLotSaveWorker = 0xACFD5980;
constexpr uint32_t kQHCLSID_cQHNeighborhoodPackageLoader = 0x8D0D0220;
constexpr uint32_t kQHCLSID_cQHViewTransitionWorker = 0x8D0D0218;

// Requests (data1 = the chain's flags).
// Start-up: data2 = the type of the answer message, string = the name.
constexpr uint32_t kQHMsgStartupLoad = 0x0CB097E6;
// The scripts gate of the start-up run.
constexpr uint32_t kQHMsgScriptsAllowed = 0x4CE93D2D;
// Lot: data2, data3, interface = the lot descriptor, data4 = the reply.
constexpr uint32_t kQHMsgLoadLot = 0x8CA4EE32;
// Lot save: data2 = the notification, interface = the message to post next.
constexpr uint32_t kQHMsgSaveLot = 0xACFD5984;
// Neighbourhood packages: data2 = mode, interface = descriptor, data4 = reply.
constexpr uint32_t kQHMsgLoadNeighborhood = 0x8D0D022A;
// View transition: data1 = mode, interface = descriptor, data4 = reply.
constexpr uint32_t kQHMsgViewTransition = 0x8D0D021C;
// A step or answer the loading screen delivers (interface = the message)
// while the manager ignores window closes.
constexpr uint32_t kQHMsgDeliverWhenShown = 0x6DA2A629;

// The worker side the manager calls: it subscribes the worker to its own
// message ids and back.
class cIQHSteppedWorker : public cIJBMessageTarget {
public:
    virtual bool Subscribe() = 0;
    virtual bool Unsubscribe() = 0;

protected:
    ~cIQHSteppedWorker() = default;
};
