// The tree listing. Lines are built in std::string, so names and
// descriptions of any length are written whole.
#include "simulator/behaviour/h/QHTreeListing.h"

#include <cstdio>
#include <string>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBPersistSystem.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHBehaviourResources.h"
#include "persist/game/h/QHPersistSystem.h"
#include "simulator/behaviour/h/QHBehaviorTree.h"
#include "simulator/behaviour/h/QHTreeFinder.h"

namespace {

template <class... A>
std::string Format(const char* format, A... args) {
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, format, args...);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n) < sizeof buffer ? static_cast<std::size_t>(n)
                                                                                   : sizeof buffer - 1)
                 : std::string();
}

std::string Text(const cIJBString& text) { return std::string(text.Data(), text.Length()); }

std::string ExitName(uint16_t exit) {
    cXKString name;
    QHExitName(exit, name);
    return Text(name);
}

bool AllDefault(const uint8_t* bytes) {
    for (int32_t n = 0; n < 8; ++n)
        if (bytes[n] != 0xFF)
            return false;
    return true;
}

int16_t Word(const uint8_t* bytes, int32_t n) { return static_cast<int16_t>(bytes[2 * n] | (bytes[2 * n + 1] << 8)); }

}  // namespace

void QHExitName(uint16_t exit, cIJBString& out) {
    switch (exit) {
    case 0xFFFC: out.SetCStr("undefined"); return;
    case 0xFFFD: out.SetCStr("true"); return;
    case 0xFFFE: out.SetCStr("false"); return;
    default: out.Format("%u", static_cast<unsigned>(exit));
    }
}

void QHDescribeNodeFallback(cIQHTreeFinder* finder, cIQHTreeNode* node, cIJBString& out) {
    const uint16_t opcode = node->GetOpcode();
    std::string text;
    if (opcode >= 256) {
        cXKString name;
        if (finder)
            finder->GetTreeName(static_cast<int16_t>(opcode), name);
        text = Text(name);
    } else {
        text = Format("Prim #%u", static_cast<unsigned>(opcode));
    }
    text += "(";
    const uint8_t* bytes = node->OperandRecord()->bytes;
    if (AllDefault(bytes)) {
        text += "default";
    } else {
        char words[96];
        std::snprintf(words, sizeof words, " %d,%d,%d,%d,%d,%d,%d,%d", Word(bytes, 0), Word(bytes, 1), Word(bytes, 2),
                      Word(bytes, 3), Word(bytes, 4), Word(bytes, 5), Word(bytes, 6), Word(bytes, 7));
        text += words;
    }
    text += ")";
    out.SetChars(text.data(), static_cast<uint32_t>(text.size()));
}

void QHPrintNodeLine(cXKOStream& file, cIQHTreeFinder* finder, int16_t treeId, int32_t index, bool detailed) {
    cXKString treeName;
    finder->GetTreeName(treeId, treeName);
    std::string line = detailed && treeName.Length() ? "(" + Text(treeName) + ")." + Format("%03d ", index)
                                                     : Format("%05d.%03d ", treeId, index);
    cIQHBehaviorTree* tree = finder->GetTree(treeId);
    cIQHTreeNode* node = tree && index >= 0 && index < tree->GetNodeCount() ? tree->GetNode(static_cast<uint32_t>(index))
                                                                            : nullptr;
    if (!node) {
        line += "non-existent\n";
        file.WriteCString(line.c_str());
        return;
    }
    cXKString nameText;
    finder->GetTreeName(static_cast<int16_t>(node->GetOpcode()), nameText);
    const std::string name = Text(nameText);
    const std::string exits = tree->HasOnlyTrueExit(index)
                                  ? "true:" + ExitName(node->GetTrueExit())
                                  : "true:" + ExitName(node->GetTrueExit()) + " false:" + ExitName(node->GetFalseExit());
    if (detailed) {
        cXKString description;
        finder->DescribeNode(treeId, node, description);
        line += Text(description) + " " + exits + "\n";
        file.WriteCString(line.c_str());
        return;
    }
    const uint8_t* bytes = node->OperandRecord()->bytes;
    // Words are sign-extended, so 0x8000 and above print eight digits.
    const std::string operand =
        AllDefault(bytes) ? "(default)"
                          : Format("(%04X %04X %04X %04X)", static_cast<uint32_t>(int32_t{Word(bytes, 0)}),
                                   static_cast<uint32_t>(int32_t{Word(bytes, 1)}),
                                   static_cast<uint32_t>(int32_t{Word(bytes, 2)}),
                                   static_cast<uint32_t>(int32_t{Word(bytes, 3)}));
    const uint16_t opcode = node->GetOpcode();
    if (opcode < 256) {
        line += Format(" prim %d ", opcode) + operand + " " + exits + " (" + name + ")\n";
    } else {
        line += Format(" call %05d.%03d ", opcode, 0) + operand + " " + exits + " ";
        if (finder->ScopeOfId(treeId) == kQHScopePrivate) {
            line += "(" + name + ")\n";
        } else {
            cXKString scope;
            finder->ScopeName(finder->ScopeOfId(treeId), scope);
            line += "(" + Text(scope) + "::" + name + ")\n";
        }
    }
    file.WriteCString(line.c_str());
}

void QHPrintTree(cXKOStream& file, cIQHTreeFinder* finder, int16_t treeId, bool detailed) {
    cIQHBehaviorTree* tree = finder->GetTree(treeId);
    if (!tree)
        return;
    const int16_t count = tree->GetNodeCount();
    for (int32_t node = 0; node < count; ++node)
        QHPrintNodeLine(file, finder, treeId, node, detailed);
}

void QHDumpSourceTrees(cIQHTreeDumpOptions& options, cIQHTreeFinder* finder, cIQHResourceFile* source) {
    if (!source)
        return;
    std::vector<cIQHResourceFile*>& dumped = options.DumpedSources();
    if (options.SkipDumped())
        for (cIQHResourceFile* done : dumped)
            if (done == source)
                return;
    cXKString name, path;
    source->GetName(name);
    options.OutputPath(path);
    const bool perSource = options.FilePerSource();
    if (perSource) {
        path.AppendString(name);
        path.AppendCStr(".txt");
    }
    cXKOFileStream file(path, false, true, false, !perSource);
    if (file.IsEnd())
        return;
    file.WriteString(name);
    file.WriteCString("\n");
    JBResourceKeyList keys;
    if (cIQHPersistSystem* persist = GetPersistSystem())
        persist->GetGroupKeysOfType(keys, source->GetGroup(), kQHTypeBHAV);
    const bool detailed = options.Detailed();
    for (const cJBResourceKey& key : keys)
        QHPrintTree(file, finder, static_cast<int16_t>(key.instance), detailed);
    file.WriteCString("\n");
    dumped.push_back(source);
}

void QHDumpTrees(cIQHTreeDumpOptions& options, cIQHTreeFinder* finder) {
    QHDumpSourceTrees(options, finder, finder->GetPrivateSource());
    if (options.PrivateOnly())
        return;
    QHDumpSourceTrees(options, finder, finder->GetSemiGlobalSource());
    QHDumpSourceTrees(options, finder, finder->GetGlobalSource());
}
