#pragma once
// The check-tree trace: while switched on by its cheat, every
// find-best-action pass of a person writes one tab-separated text file
// ("ChecktreeLogging_<tick>_<name>.xls" in the working folder) listing, for
// each candidate interaction, the check tree and every tree it calls, node
// by node with each node's result. One instance per process; the behaviour
// machine reports to it through its trace interface.

#include <cstdint>
#include <cstdio>

#include "simulator/behaviour/h/QHVMServices.h"

class cQHTreeTrace final : public cIQHTreeTrace {
public:
    static cQHTreeTrace& Instance();

    bool IsActive() override { return mEnabled && mActive; }
    void LogNode(int32_t node, bool result) override;
    void EnterTree(int16_t treeId, int16_t stackObjectId, const cIJBString& treeName) override;
    void ReportError() override;
    // Enabled and node text on.
    void Enable() override;
    // Enabled, active and node text off; the open file stays open until
    // StopPass.
    bool Disable() override;
    // Opens the file unless one is open, writes the pass header, active.
    void StartPass(const cIJBString& personName, int32_t tick, int16_t objectId) override;
    void StopPass() override;
    void BeginInteraction(int16_t stackObjectId, const cIJBString& stackObjectName, int32_t index) override;
    void EndInteraction() override;

    bool IsEnabled() override { return mEnabled; }
    int32_t Depth() const { return mDepth; }
    // The file name of a pass: the person's name keeps only letters,
    // digits, '_' and '-', at most 64 bytes.
    static void FileNameFor(const cIJBString& personName, int32_t tick, cIJBString& out);

private:
    cQHTreeTrace() = default;
    ~cQHTreeTrace();
    void Indent();

    bool mEnabled = false;
    bool mActive = false;
    bool mNodeText = false;
    int32_t mDepth = 0;
    std::FILE* mFile = nullptr;
};
