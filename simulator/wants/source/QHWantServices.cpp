#include "simulator/wants/h/QHWantServices.h"

#include <atomic>

namespace {

class cNoWantServices final : public cIQHWantServices {
public:
    cIQHWantDefinition* GetWantDefinition(uint32_t) override { return nullptr; }
    cJBResourceKey GetCategoryPrimaryIcon(uint16_t) override { return {}; }
    cJBResourceKey GetCategorySecondaryIcon(uint16_t) override { return {}; }
    std::string GetCategoryName(uint32_t, int32_t) override { return {}; }
    int32_t GetClock() override { return 0; }
    void Reset() override {}
    void RequestWantRefresh(int16_t) override {}
    std::string GetSkillName(int32_t) override { return {}; }
    void GetPersonNeighbourIds(std::vector<int16_t>&) override {}
    bool GetObjectCategory(int32_t, uint32_t&) override { return false; }
    bool GetNeighbourPerson(int16_t, std::string&, bool&) override { return false; }
    bool GetCatalogObject(int32_t, std::string&, uint32_t&) override { return false; }
    bool GetCareer(int32_t, std::string&, uint32_t&) override { return false; }
    bool GetBadgeText(int32_t, int32_t, std::string&) override { return false; }
    bool GetBoundlessInfluence(int32_t&) override { return false; }
    cIJBUnknown* GetSubjectObject(int32_t, int32_t) override { return nullptr; }
    cIJBUnknown* FindPersonObject(int16_t) override { return nullptr; }
    bool GetGuidEntry(uint32_t, std::string&, int16_t&) override { return false; }
    bool GetGuidConstant(uint32_t, int32_t, int32_t, int32_t&) override { return false; }
    bool GetTextObject(int32_t, sQHTextObject&) override { return false; }
    bool GetObjectTextEntry(int32_t, int32_t, std::string&, std::string&) override { return false; }
    int16_t GetPersonData(cIJBUnknown*, int32_t) override { return 0; }
    void GetMemorySummary(cIJBUnknown*, std::vector<sQHEventRecord>&) override {}
    bool SatisfyWantFor(int16_t, uint32_t, const sQHWantRecord&, int16_t) override { return false; }
};

cNoWantServices gNone;
std::atomic<cIQHWantServices*> gServices{nullptr};

}  // namespace

void QHSetWantServices(cIQHWantServices* services) {
    gServices.store(services, std::memory_order_relaxed);
}

cIQHWantServices& QHGetWantServices() {
    cIQHWantServices* services = gServices.load(std::memory_order_relaxed);
    return services ? *services : gNone;
}
