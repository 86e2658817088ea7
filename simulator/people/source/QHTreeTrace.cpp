// The check-tree trace's file.
#include "simulator/people/h/QHTreeTrace.h"

#include <string>

#include "framework/text/h/JBString.h"
#include "simulator/behaviour/h/QHBehaviourDumps.h"
#include "simulator/people/source/QHPeopleShared.h"

cQHTreeTrace& cQHTreeTrace::Instance() {
    static cQHTreeTrace trace;
    return trace;
}

cQHTreeTrace::~cQHTreeTrace() {
    if (mFile)
        std::fclose(mFile);
}

void cQHTreeTrace::Indent() {
    for (int32_t i = 0; i < mDepth; ++i)
        std::fputc('\t', mFile);
}

void cQHTreeTrace::Enable() {
    mEnabled = true;
    mNodeText = true;
}

bool cQHTreeTrace::Disable() {
    mEnabled = false;
    mActive = false;
    mNodeText = false;
    return false;
}

void cQHTreeTrace::FileNameFor(const cIJBString& personName, int32_t tick, cIJBString& out) {
    out.Format("ChecktreeLogging_%d_%s.xls", tick, QHSafeFileComponent({personName.CStr(), personName.Length()}).c_str());
}

void cQHTreeTrace::StartPass(const cIJBString& personName, int32_t tick, int16_t objectId) {
    if (!mFile) {
        cXKString path;
        FileNameFor(personName, tick, path);
        mFile = std::fopen(path.CStr(), "w");
    }
    if (mFile)
        std::fprintf(mFile, "Me Object\t%s\tId\t%d\tOn Tick\t%d\n\n", personName.CStr(), objectId, tick);
    mActive = true;
}

void cQHTreeTrace::StopPass() {
    if (mFile) {
        std::fclose(mFile);
        mFile = nullptr;
    }
    mActive = false;
}

void cQHTreeTrace::BeginInteraction(int16_t stackObjectId, const cIJBString& stackObjectName, int32_t index) {
    if (mFile)
        std::fprintf(mFile,
                     "\nNew Interaction checkTree.\nIndex\t%d\tinside of Stack Object ID\t%d\tStack Object "
                     "Name\t%s\n\n",
                     index, stackObjectId, stackObjectName.CStr());
    mDepth = -1;
}

void cQHTreeTrace::EndInteraction() {
    if (mFile)
        std::fputs("\nInteraction Check Tree Complete.\n", mFile);
}

void cQHTreeTrace::EnterTree(int16_t treeId, int16_t stackObjectId, const cIJBString& treeName) {
    ++mDepth;
    if (!mFile)
        return;
    if (mDepth >= 1)
        Indent();
    std::fprintf(mFile, "Gosub tree id\t%d\ttree Name\t%s\twith stack obj\t%d\n", treeId, treeName.CStr(),
                 stackObjectId);
}

void cQHTreeTrace::LogNode(int32_t node, bool result) {
    if (node == -2 || node == -3) {
        if (mFile) {
            Indent();
            std::fputs(node == -2 ? "Exit Node False\n" : "Exit Node True\n", mFile);
        }
        --mDepth;
        return;
    }
    if (!mFile)
        return;
    // Node descriptions come from an optional debug service that this
    // program does not have: every node takes the short form.
    Indent();
    std::fprintf(mFile, "Node\t%d\tresult\t%s\n", node, result ? "true" : "false");
}

void cQHTreeTrace::ReportError() {
    if (!mFile)
        return;
    Indent();
    std::fputs("Tree Errored Out.\n", mFile);
}
