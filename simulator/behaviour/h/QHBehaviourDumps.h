#pragma once
// Text dumps of the behaviour machine's state for developers (the object
// error report, the lot-state dump, the autonomy log), and the process-wide
// behaviour debug log with its tree switches and the node-action log file.
// Every dump writes only through the text stream it is given.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBUnknown.h"

class cIJBString;
class cIQHDataTables;
class cIQHInteraction;
class cIQHInventory;
class cIQHObjectInstance;
class cIQHTreeFinder;

// The behaviour editor's link, answered by the simulator's attachment when
// an editor is attached (an id of ours: the editor is a tool of this code).
constexpr uint32_t kJBIID_cIQHBehaviourEditorLink = 0x4B45444C;

class cIQHBehaviourEditorLink : public cIJBUnknown {
public:
    // The editor's text for a node of a tree of the finder.
    virtual void GetNodeText(cIQHTreeFinder* finder, int16_t treeId, int32_t node, cIJBString& out) = 0;

protected:
    ~cIQHBehaviourEditorLink() = default;
};

// The behaviour debug log: one object for the whole run (GetBehaviorDebugLog).
class cQHBehaviorDebugLog {
public:
    cQHBehaviorDebugLog();
    ~cQHBehaviorDebugLog();
    cQHBehaviorDebugLog(const cQHBehaviorDebugLog&) = delete;
    cQHBehaviorDebugLog& operator=(const cQHBehaviorDebugLog&) = delete;

    // Sets the active byte and, when no file is open, opens
    // "KynDoNodeActionLog.xls" in the logs folder from empty.
    void OpenNodeActionLog();
    // The same in the given folder.
    void OpenNodeActionLogIn(const char* folder);
    // Writes the pending lines, closes the file and clears the active byte.
    void CloseNodeActionLog();
    void EnableTree(int16_t treeId) { mTrees[treeId] = 1; }
    void DisableTree(int16_t treeId) { mTrees[treeId] = 0; }
    bool IsTreeEnabled(int16_t treeId) const;
    bool IsNodeActionLogActive() const { return mActive != 0; }
    bool IsTraceActive() const { return mActive != 0 && mTraceFlag != 0; }
    uint8_t GetOption1() const { return mOptions[0]; }
    uint8_t GetOption2() const { return mOptions[1]; }
    uint8_t GetOption3() const { return mOptions[2]; }
    void SetOption1(uint8_t value) { mOptions[0] = value; }
    void SetOption2(uint8_t value) { mOptions[1] = value; }
    void SetOption3(uint8_t value) { mOptions[2] = value; }
    void SetOption4(uint8_t value) { mOption4 = value; }
    uint8_t GetOption4() const { return mOption4; }

    // Not slots: the lines waiting for the file, and whether one is open.
    std::vector<std::string>& PendingLines() { return mPending; }
    bool IsFileOpen() const { return mFile != nullptr; }

private:
    uint8_t mActive = 0;
    uint8_t mOptions[3] = {};
    uint8_t mOption4 = 1;
    uint8_t mTraceFlag = 0;
    int32_t mValue = -1;
    std::unordered_map<int16_t, uint8_t> mTrees{100};
    std::vector<std::string> mPending;
    std::string mPath;
    cXKOFileStream* mFile = nullptr;
};

cQHBehaviorDebugLog& GetBehaviorDebugLog();

// The dumps. A null inventory or object writes nothing.
void QHDumpTokens(cIQHInventory* inventory, cXKOStream& out);
void QHDumpInventories(cIQHObjectInstance* object, cXKOStream& out);
void QHDumpDataTables(cIQHDataTables* tables, cXKOStream& out);
void QHDumpProperties(cXKOStream& out);
// A name (a person's, from a save or a download) as one component of a
// debug file's name: ASCII letters, digits, '_' and '-' only, at most 64 of
// them; everything else is dropped, so it can never steer the path.
std::string QHSafeFileComponent(std::string_view text);
void QHDumpInteraction(cIQHInteraction* interaction, cXKOStream& out);
void QHDumpObjectDetails(cIQHObjectInstance* object, cXKOStream& out);
void QHDumpLotObjects(cXKOStream& out, bool details);
// The object's tree stack: its frames from the top down.
void QHDumpStackState(cIQHObjectInstance& object, cXKOStream& out);

// A text stream into a string, for dumps that end up in a text. It lives
// where it is declared: the reference count never deletes it.
class cQHStringTextStream final : public cXKTextOStream {
public:
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    bool Flush() override { return true; }
    bool WriteCString(const char* text) override {
        if (text)
            mText += text;
        return true;
    }
    const std::string& Text() const { return mText; }

private:
    std::string mText;
};
