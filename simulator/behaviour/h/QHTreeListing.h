#pragma once
// Behaviour trees as readable text: one line per node with its address, what
// it does, its operands and where its exits go; every tree of a source into
// text files. The tree finder's DescribeNode and DumpTrees use these.

#include <cstdint>
#include <vector>

class cIJBString;
class cIQHResourceFile;
class cIQHTreeFinder;
class cIQHTreeNode;
class cXKOStream;

// What the caller of DumpTrees chooses, in this order.
class cIQHTreeDumpOptions {
public:
    virtual bool PrivateOnly() = 0;
    virtual bool SkipDumped() = 0;
    virtual bool FilePerSource() = 0;
    virtual bool Detailed() = 0;
    // The sources dumped so far; DumpTrees adds to it.
    virtual std::vector<cIQHResourceFile*>& DumpedSources() = 0;
    // A file path, or a folder prefix with FilePerSource.
    virtual void OutputPath(cIJBString& out) = 0;

protected:
    ~cIQHTreeDumpOptions() = default;
};

// "undefined", "true", "false" or the exit number.
void QHExitName(uint16_t exit, cIJBString& out);
// The text out holds when no describer gives one: the called tree's name or
// "Prim #<opcode>", then "(default)" or "( w0,w1,...,w7)".
void QHDescribeNodeFallback(cIQHTreeFinder* finder, cIQHTreeNode* node, cIJBString& out);
void QHPrintNodeLine(cXKOStream& file, cIQHTreeFinder* finder, int16_t treeId, int32_t node, bool detailed);
void QHPrintTree(cXKOStream& file, cIQHTreeFinder* finder, int16_t treeId, bool detailed);
void QHDumpSourceTrees(cIQHTreeDumpOptions& options, cIQHTreeFinder* finder, cIQHResourceFile* source);
void QHDumpTrees(cIQHTreeDumpOptions& options, cIQHTreeFinder* finder);
