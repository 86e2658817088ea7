#pragma once
// RefPack: the LZ77-style byte compression of records stored in packages and
// of the program's own bitmap resources, and the codec object through which
// the resource database compresses and expands records.
//
// Block layout (numbers big-endian): magic 0x10FB (or 0x11FB, which carries
// three more bytes of compressed size that are read past), the 3-byte
// uncompressed size, then control codes each followed by its literal bytes,
// ended by one of the codes 0xFC-0xFF. A codec record is a 32-bit
// little-endian total length (block + 4) followed by the block.
//
// Blocks come from files: every decoder is given the bytes that are there and
// the room it may fill, and fails instead of reading or writing outside them.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"
#include "framework/system/h/JBRefCount.h"

class cIJBString;

constexpr uint32_t kJBIID_cIJBCodec = 0x8359908E;
constexpr uint32_t kJBCLSID_cXKRefPackCodec = 0x035990A3;

// RefPackIsCompressed's answer for a block that carries a RefPack magic.
constexpr int kRefPackCompressed = 100;
// Sizes the 3-byte fields can carry.
constexpr uint32_t kRefPackMaxLength = 0xFFFFFF;
// The largest sizes CanDecompress accepts.
constexpr uint32_t kRefPackMaxRecordSize = 0x1000000;

// n (0-4) bytes, most significant first.
uint32_t ReadBigEndian(const void* bytes, uint32_t n);
// Writes the low n (0-4) bytes of value, most significant first; returns the
// end of what it wrote.
uint8_t* WriteBigEndian(void* output, uint32_t value, uint32_t n);

// kRefPackCompressed when the block starts with 0x10FB or 0x11FB, else 0
// (also for fewer than 2 bytes).
int RefPackIsCompressed(const void* block, uint32_t length);
// The uncompressed size in the header: after 2 bytes for the magic 0x10FB,
// after 5 otherwise. 0 when the header is not all there.
uint32_t RefPackDecompressedSize(const void* block, uint32_t length);

// Decodes a block of length bytes into output (capacity bytes of room).
// Returns the uncompressed size of the header, with consumed (may be null)
// set to the bytes read up to and including the end code's literals; -1 when
// the block is malformed: it runs past its length or lacks an end code, a
// code would write past the capacity, a copy reaches before the start of the
// output, or the bytes produced differ from the header's size.
int32_t RefPackDecompress(const void* block, uint32_t length, uint32_t* consumed, void* output,
                          uint32_t capacity);
// The form for resources whose buffer was sized from the header: output
// holds RefPackDecompressedSize bytes. 0 for a null block, else as above.
int32_t RefPackDecompressSized(const void* block, uint32_t length, void* output);

// Greedy hash-chain encoder. Writes the control codes (no header) and returns
// their number of bytes; 0 when the work tables cannot be allocated. fast
// indexes only the first position of each match, trading ratio for speed.
// Reads only the length bytes of data; output must hold
// cXKRefPackCodec::GetMaxCompressedSize(length) bytes.
uint32_t RefPackCompress(const void* data, uint32_t length, void* output, bool fast);
// Header (0x10FB and the 3-byte length) and codes; returns their total
// length (codes + 5). A non-zero option selects the fast mode. 0 on failure,
// including a length above kRefPackMaxLength that the header cannot carry.
uint32_t RefPackCompressBlock(const void* data, uint32_t length, void* output, uint32_t option);

// A byte codec of the resource database.
class cIJBCodec : public cIJBUnknown {
public:
    // Writes the record (length word and block) into record, which holds
    // GetMaxCompressedSize(length) bytes; size receives the record's length.
    // False, with size 0, when anything fails.
    virtual bool Compress(const void* data, uint32_t length, void* record, uint32_t* size) = 0;
    // Expands a record of recordSize bytes into output; size receives the
    // uncompressed size. False on a malformed record.
    virtual bool Decompress(const void* record, uint32_t recordSize, void* output,
                            uint32_t capacity, uint32_t* size) = 0;
    virtual uint32_t GetMaxCompressedSize(uint32_t length) = 0;
    // The record's length word; 0 when fewer than 4 bytes are available.
    virtual uint32_t GetCompressedSize(const void* record, uint32_t available) = 0;
    // The uncompressed size of the record's block; 0 when it is not there.
    virtual uint32_t GetDecompressedSize(const void* record, uint32_t available) = 0;
    virtual bool GetVersion(cIJBString& out) = 0;
    virtual ~cIJBCodec() = default;
};

// The RefPack codec. Created by class id, or used by value by the resource
// database, which also calls SetOption and CanDecompress. Release deletes the
// object at the last reference.
class cXKRefPackCodec final : public cJBCountedSlotsOf<cXKRefPackCodec, cIJBCodec> {
public:
    cXKRefPackCodec() = default;
    cXKRefPackCodec(const cXKRefPackCodec&) = delete;
    cXKRefPackCodec& operator=(const cXKRefPackCodec&) = delete;
    ~cXKRefPackCodec() override = default;

    bool QueryInterface(uint32_t iid, void** out) override;

    bool Compress(const void* data, uint32_t length, void* record, uint32_t* size) override;
    bool Decompress(const void* record, uint32_t recordSize, void* output, uint32_t capacity,
                    uint32_t* size) override;
    // length * 15 / 10 + 1024, saturating.
    uint32_t GetMaxCompressedSize(uint32_t length) override;
    uint32_t GetCompressedSize(const void* record, uint32_t available) override;
    uint32_t GetDecompressedSize(const void* record, uint32_t available) override;
    // "0.90"
    bool GetVersion(cIJBString& out) override;

    // Non-zero selects the fast encoder.
    void SetOption(uint32_t option) { mOption = option; }
    uint32_t GetOption() const { return mOption; }
    // True when more than 6 bytes are available, the block carries a RefPack
    // magic with its whole header, and the record's length word and the
    // uncompressed size are at most kRefPackMaxRecordSize.
    bool CanDecompress(const void* record, uint32_t available) const;

private:
    uint32_t mOption = 0;
};

// Kind 1 creator of the codec (count 0).
cIJBUnknown* CreateRefPackCodec();
