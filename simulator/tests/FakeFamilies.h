#pragma once
// Families for tests: a family with a name and both funds values, a
// directory of families numbered from 1, and a neighbourhood manager that
// answers a settable name and that directory (every other query: none).

#include <cstdint>
#include <string>
#include <vector>

#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/tests/GameInterfaceStubs.h"
#include "simulator/behaviour/h/QHGlobalCallServices.h"
#include "simulator/tests/FakeNeighborhoodManager.h"

namespace simfake {

class cNamedFamily final : public cStubFamily {
public:
    cNamedFamily(const char* name, int32_t funds) : funds(funds), saved(funds) { mName.SetCStr(name); }
    int32_t GetFunds() override { return funds; }
    void SetFunds(int32_t value) override { funds = value; }
    int32_t GetLastSavedFunds() override { return saved; }
    void SetLastSavedFunds(int32_t value) override { saved = value; }
    int32_t funds;
    int32_t saved;
};

class cNumberedFamilies final : public cStubFamilyDirectory {
public:
    void CollectFamilyIds(std::vector<int16_t>& out) override {
        for (size_t i = 0; i < families.size(); ++i)
            out.push_back(static_cast<int16_t>(i + 1));
    }
    cIQHFamily* FindFamily(int32_t id) override {
        return id >= 1 && static_cast<size_t>(id) <= families.size() ? families[static_cast<size_t>(id - 1)].Get()
                                                                      : nullptr;
    }
    cNamedFamily* Add(const char* name, int32_t funds) {
        families.emplace_back(new cNamedFamily(name, funds));
        return families.back().Get();
    }
    std::vector<cJBRefPtr<cNamedFamily>> families;
};

class cFamilyManager final : public cFakeNeighborhoodManager {
public:
    cFamilyManager() { SetNeighborhood(1, 0, ""); }
    // The neighbourhood's folder name (the name reports use).
    void SetName(const char* folder) { SetNeighborhood(1, 0, folder); }
    cIQHFamilyDirectory* GetFamilyDirectory() override { return families.Get(); }
    cJBRefPtr<cNumberedFamilies> families{new cNumberedFamilies};
};

}  // namespace simfake
