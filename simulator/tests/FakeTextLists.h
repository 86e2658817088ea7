#pragma once
// Text-list entries for tests, keyed as the content's text lists are:
// (group, list << 16 | entry). Only strings are served.

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "framework/tests/FakeResourceManager.h"
#include "framework/text/h/JBString.h"

namespace simfake {

class cFakeTextLists final : public cFakeResourceManagerBase {
public:
    static constexpr uint32_t kGlobalGroup = 0x7FD46CD0;

    bool GetResource(const cJBResourceKey& key, uint32_t iid, void** out, uint32_t, uint32_t) override {
        auto it = texts.find({key.group, key.instance});
        if (it == texts.end() || iid != kJBIID_cIJBString)
            return false;
        return (new cXKString(it->second.c_str()))->QueryInterface(iid, out);
    }
    void Put(uint32_t list, uint32_t entry, const char* text, uint32_t group = kGlobalGroup) {
        texts[{group, (list << 16) | entry}] = text;
    }
    std::map<std::pair<uint32_t, uint32_t>, std::string> texts;
};

}  // namespace simfake
