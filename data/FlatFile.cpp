/*
 * Stores many byte blocks in one file, each found by a 32-bit handle, with the block map kept
 * inside the file as 16-byte records in an indexed array. TIndex keeps record numbers sorted by
 * one 32-bit field, read through the owning array, and TIndexedArray keeps its indexes in step as
 * records are added or overwritten and checks them when loaded. TFlatFile checks the map when
 * opened, moves a block into the smallest gap that holds it when it is written, and saves the map
 * into block 3 and its offset into header bytes 4 to 7. TObjectStream holds one block's bytes in
 * memory and writes them back through WriteObject. Every change first passes CheckWritable and
 * CheckResize, and a failure partway sets Broken, after which the file refuses further writes.
 */
#include "FlatFile.h"
#include "platform/SafeFile.h"
#include "Errors.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>

namespace tarn {

namespace {

// Reads four bytes as a little-endian value without needing alignment; bytes 01 00 00 80 give
// 0x80000001, which is negative as int32_t.
int32_t GetI32(const void* p)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return static_cast<int32_t>(uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) |
                                (uint32_t(b[3]) << 24));
}

// Inverse of GetI32: the low byte goes first, so GetI32(p) returns v after PutI32(p, v).
void PutI32(void* p, int32_t v)
{
    uint8_t* b = static_cast<uint8_t*>(p);
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(u >> (8 * i));
}

// One below the int32_t maximum, so a block's stored Size (length + 1) still fits in int32_t.
constexpr int32_t MaxBlockLength = 2147483646;
constexpr char IndexClassName[] = "TIndex";

// Positions in Indexes; they match the order of field offsets that the TFlatFile constructor
// passes in.
enum : int32_t { ByHandle = 0, ByOffset = 1, ByGap = 2 };
// Byte offsets of the four fields inside one 16-byte block record.
constexpr int32_t HandleField = 0, OffsetField = 4, SizeField = 8, GapField = 12, BlockRecordSize = 16;

std::string Str(int64_t v) { return std::to_string(v); }

// The record bytes handed to AppendRecord and UpdateRecord, laid out by the field offsets above.
struct TBlockRecord {
    uint8_t Bytes[BlockRecordSize];
    explicit TBlockRecord(const TFlatFileBlock& b)
    {
        PutI32(Bytes + HandleField, b.Handle);
        PutI32(Bytes + OffsetField, b.Offset);
        PutI32(Bytes + SizeField, b.Size);
        PutI32(Bytes + GapField, b.Gap);
    }
};

} // namespace

// ---------------------------------------------------------------- TIndex

TIndex::TIndex(TIndexedArray* owner, int32_t fieldOffset)
    : TIntSortArray(nullptr, 4), OwnerArray(owner), FieldOffset(fieldOffset)
{
}

// The base reads the entry array first and the field offset follows, the same order Store writes.
TIndex::TIndex(TStream& stream, TIndexedArray* owner) : TIntSortArray(stream, nullptr), OwnerArray(owner)
{
    FieldOffset = stream.readI32LE("index field offset");
}

void TIndex::Store(TStream& stream) const
{
    TIntSortArray::Store(stream);
    stream.writeI32LE(FieldOffset);
}

// An entry holds only a record number, so every comparison reads the key from the owner's current
// record bytes. A record's bytes must therefore not change while its entries still stand at their
// old positions.
const void* TIndex::KeyOf(const void* entry) const { return OwnerArray->ItemPtr(GetI32(entry)) + FieldOffset; }

int32_t TIndex::RecNoAt(int32_t position) const { return GetI32(ItemPtr(position)); }

// ---------------------------------------------------------------- TIndexedArray

TIndexedArray::TIndexedArray(TAbstractItem* owner, const std::vector<int32_t>& fieldOffsets, int32_t itemSize)
    : TOpenArray(owner, itemSize), FreeRecords(std::make_unique<TIntSortArray>(nullptr, 4))
{
    // Keeps each 4-byte key inside a record: with itemSize 16 the allowed offsets are 0 to 12.
    for (int32_t offset : fieldOffsets) {
        if (offset < 0 || offset > itemSize - 4)
            throw ETarnError("index field offset " + Str(offset) + " lies outside a record of " + Str(itemSize) +
                             " bytes");
        Indexes.push_back(std::make_unique<TIndex>(this, offset));
    }
}

TIndexedArray::TIndexedArray(TStream& stream, TAbstractItem* owner) : TOpenArray(stream, owner)
{
    ReadIndexes(stream);
}

TIndexedArray::~TIndexedArray() = default;

// The array is emptied before ItemSize changes and then sized for the read count, so Data is laid
// out with the new record size before the copy.
void TIndexedArray::ReadIndexedForm(TStream& stream)
{
    TOpenArray records(stream, nullptr);
    Count = 0;
    SetCapacity(0);
    ItemSize = records.ItemSize;
    SetCapacity(records.Count);
    if (records.Count > 0)
        std::memcpy(Data.data(), records.ItemPtr(0), std::size_t(records.Count) * std::size_t(ItemSize));
    Count = records.Count;
    // ReadIndexes replaces the indexes only after all of them are read, so if it throws the array
    // is left with none.
    Indexes.clear();
    ReadIndexes(stream);
}

void TIndexedArray::ReadIndexes(TStream& stream)
{
    // Kept for the error message, which names where the count was read.
    int64_t at = stream.Position();
    int32_t count = stream.readI32LE("index count");
    // Each index takes at least its name's length byte, an array header and a field offset.
    if (count < 0 || int64_t(count) * 21 > stream.Remaining())
        ThrowFormat(stream.Name(), at, "index count", "impossible index count " + Str(count));
    // Built in a local vector so the members change only after every index and the free list have
    // been read.
    std::vector<std::unique_ptr<TIndex>> indexes;
    for (int32_t i = 0; i < count; ++i) {
        int64_t nameAt = stream.Position();
        // The class name is a length byte followed by that many bytes; anything other than
        // "TIndex" is refused.
        uint8_t length = stream.readU8("index class name");
        std::string name = stream.readBytes(length, "index class name");
        if (name != IndexClassName)
            ThrowFormat(stream.Name(), nameAt, "index class name", "Class " + name + " not found");
        indexes.push_back(std::make_unique<TIndex>(stream, this));
    }
    // A free list whose record size cannot be right is replaced by an empty one.
    int64_t freeAt = stream.Position();
    // Reads the free list's record size ahead of time and then seeks back, so the list is read
    // from its start.
    int32_t freeItemSize = stream.readI32LE("free record list");
    stream.Seek(freeAt);
    std::unique_ptr<TIntSortArray> freeRecords;
    if (freeItemSize < 1) {
        stream.Skip(16, "free record list");
        freeRecords = std::make_unique<TIntSortArray>(nullptr, 4);
    } else {
        freeRecords = std::make_unique<TIntSortArray>(stream, nullptr);
    }
    Indexes = std::move(indexes);
    FreeRecords = std::move(freeRecords);
    // Runs after the new indexes are in place, so a damaged map is refused before any caller uses
    // it.
    CheckIndexes(stream);
}

void TIndexedArray::CheckIndexes(const TStream& stream) const
{
    // Position -1: the error concerns the array as a whole, not one place in the stream.
    auto fail = [&](const std::string& message) { ThrowFormat(stream.Name(), -1, "record index", message); };
    if (FreeRecords->ItemSize != 4)
        fail("the free record list has entries of " + Str(FreeRecords->ItemSize) + " bytes");
    // One flag per record; an out-of-range or repeated free entry fails.
    std::vector<uint8_t> isFree(static_cast<std::size_t>(Count), 0);
    for (int32_t i = 0; i < FreeRecords->Count; ++i) {
        int32_t r = GetI32(FreeRecords->ItemPtr(i));
        if (r < 0 || r >= Count || isFree[static_cast<std::size_t>(r)])
            fail("the free record list names record " + Str(r) + " wrongly");
        isFree[static_cast<std::size_t>(r)] = 1;
    }
    // Records not on the free list; each index must hold exactly this many entries.
    int32_t live = Count - FreeRecords->Count;
    std::vector<uint8_t> seen;
    for (std::size_t k = 0; k < Indexes.size(); ++k) {
        const TIndex& ix = *Indexes[k];
        std::string which = "index " + Str(static_cast<int64_t>(k)) + ": ";
        if (ix.ItemSize != 4) fail(which + "entries of " + Str(ix.ItemSize) + " bytes");
        if (ix.FieldOffset < 0 || ix.FieldOffset > ItemSize - 4)
            fail(which + "field offset " + Str(ix.FieldOffset) + " outside a record of " + Str(ItemSize) + " bytes");
        if (ix.Count != live) fail(which + Str(ix.Count) + " entries for " + Str(live) + " records");
        // Reset for each index, because every index must list each live record again.
        seen.assign(static_cast<std::size_t>(Count), 0);
        for (int32_t p = 0; p < ix.Count; ++p) {
            int32_t r = ix.RecNoAt(p);
            // Each entry must name a different live record. With the count check above, this means
            // every live record appears exactly once.
            if (r < 0 || r >= Count || isFree[static_cast<std::size_t>(r)] || seen[static_cast<std::size_t>(r)])
                fail(which + "entry " + Str(p) + " names record " + Str(r) + " wrongly");
            seen[static_cast<std::size_t>(r)] = 1;
            // Keys may repeat here; CheckLoadedMap refuses repeated handles separately.
            if (p > 0 && GetI32(ix.KeyOf(ix.ItemPtr(p - 1))) > GetI32(ix.KeyOf(ix.ItemPtr(p))))
                fail(which + "entries out of order at " + Str(p));
        }
    }
}

// Writes the same order ReadIndexes expects: records, index count, then for each index its name
// length, its name and its own form, and finally the free list.
void TIndexedArray::Store(TStream& stream) const
{
    TOpenArray::Store(stream);
    stream.writeI32LE(IndexCount());
    for (const auto& ix : Indexes) {
        // sizeof counts the terminating NUL, so the length byte is 6 for "TIndex".
        stream.writeU8(static_cast<uint8_t>(sizeof IndexClassName - 1));
        stream.writeBytes(IndexClassName);
        ix->Store(stream);
    }
    FreeRecords->Store(stream);
}

void TIndexedArray::GetRecord(int32_t recNo, void* buffer) const
{
    if (recNo < 0 || recNo >= Count) throw EObjList("Index out of range");
    std::memcpy(buffer, ItemPtr(recNo), std::size_t(ItemSize));
}

int32_t TIndexedArray::AppendRecord(const void* record)
{
    int32_t recNo;
    // Reuses the last entry of the free list and writes the bytes before the index entries are
    // added, since Add places an entry by reading its key from the record.
    if (FreeRecords->Count > 0) {
        recNo = GetI32(FreeRecords->Last());
        FreeRecords->DeleteAt(FreeRecords->Count - 1);
        std::memcpy(ItemPtr(recNo), record, std::size_t(ItemSize));
    } else {
        recNo = TOpenArray::Add(record);
    }
    uint8_t entry[4];
    PutI32(entry, recNo);
    for (auto& ix : Indexes) ix->Add(entry);
    return recNo;
}

// Search gives the first position whose key is not below key; the loop then walks the run of equal
// keys. With keys [5,7,7,7,9] and key 7, it scans positions 1 to 3.
int32_t TIndexedArray::PositionOf(const TIndex& index, int32_t recNo, int32_t key) const
{
    uint8_t k[4];
    PutI32(k, key);
    int32_t p;
    index.Search(k, p);
    for (; p < index.Count && GetI32(index.KeyOf(index.ItemPtr(p))) == key; ++p)
        if (index.RecNoAt(p) == recNo) return p;
    throw ETarnError("record index does not hold record " + Str(recNo) + " under key " + Str(key));
}

// Each index is repositioned while the record still holds its old bytes, because both PositionOf
// and Search compare through those bytes. The record is overwritten only at the end.
void TIndexedArray::UpdateRecord(int32_t recNo, const void* record)
{
    if (recNo < 0 || recNo >= Count) throw EObjList("Index out of range");
    const uint8_t* fresh = static_cast<const uint8_t*>(record);
    for (auto& ix : Indexes) {
        int32_t oldKey = GetI32(ItemPtr(recNo) + ix->FieldOffset);
        int32_t newKey = GetI32(fresh + ix->FieldOffset);
        if (oldKey == newKey) continue;
        int32_t p = PositionOf(*ix, recNo, oldKey);
        uint8_t k[4];
        PutI32(k, newKey);
        int32_t q;
        // Lower bound of the new key among the entries as they stand, this record's old key
        // included.
        ix->Search(k, q);
        if (q == p || q == p + 1) continue; // already in order where it stands
        ix->DeleteAt(p);
        // Removing the entry at p shifts later positions down by one. With keys [3,5,8,10], p = 1
        // and new key 9: q = 3, then after the delete q = 2, giving [3,8,9,10].
        if (q > p) --q;
        uint8_t entry[4];
        PutI32(entry, recNo);
        ix->InsertAt(q, entry);
    }
    // memmove, so record may point into this array's own storage.
    std::memmove(ItemPtr(recNo), record, std::size_t(ItemSize));
}

bool TIndexedArray::FindRecord(int32_t indexNo, int32_t key, int32_t& recNo) const
{
    if (indexNo < 0 || indexNo >= IndexCount()) throw EObjList("Index out of range");
    const TIndex& ix = *Indexes[static_cast<std::size_t>(indexNo)];
    uint8_t k[4];
    PutI32(k, key);
    int32_t p;
    bool found = ix.Search(k, p);
    // -1 when the lower bound falls past the last entry; otherwise the record at that position,
    // even when its key differs.
    recNo = p < ix.Count ? ix.RecNoAt(p) : -1;
    return found;
}

int32_t TIndexedArray::RecordAt(int32_t indexNo, int32_t position) const
{
    if (indexNo < 0 || indexNo >= IndexCount()) throw EObjList("Index out of range");
    const TIndex& ix = *Indexes[static_cast<std::size_t>(indexNo)];
    if (position < 0 || position >= ix.Count) throw EObjList("Index out of range");
    return ix.RecNoAt(position);
}

// ---------------------------------------------------------------- TFlatFile

TFlatFile::TFlatFile(std::unique_ptr<TStream> stream, TOpenMode mode)
    : TIndexedArray(nullptr, {HandleField, OffsetField, GapField}, BlockRecordSize), File(std::move(stream)),
      ChangedHandles(std::make_unique<TIntSortArray>(nullptr, 4)), OpenMode(mode)
{
    // Field offsets {0, 4, 12} give the by-handle, by-offset and by-gap indexes in that order.
    if (!File) throw ETarnError("a block file needs a stream");
    int64_t size = File->Size();
    bool blockFile = false;
    if (size >= 4) {
        char magic[4];
        File->Seek(0);
        File->ReadBuffer(magic, 4, "block file magic");
        // A stream shorter than four bytes is never taken as a block file.
        blockFile = std::memcmp(magic, "FM00", 4) == 0;
    }
    if (blockFile) {
        // A block file must hold the whole 256-byte header before its map can be found.
        if (size < HeaderSize)
            ThrowFormat(File->Name(), size, "block file header",
                        "the block file is cut short inside its 256-byte header");
        File->Seek(0);
        File->ReadBuffer(Header, HeaderSize, "block file header");
        LoadMap(size);
    } else {
        // In Read mode an empty stream still gets a fresh map; only a non-empty foreign stream is
        // refused.
        if (size > 0 && mode == TOpenMode::Read)
            ThrowFormat(File->Name(), 0, "block file header", "not a block file: it does not begin with \"FM00\"");
        // Written over as a new block file; a full header is kept as it was.
        if (size >= HeaderSize) {
            File->Seek(0);
            File->ReadBuffer(Header, HeaderSize, "block file header");
        }
        NewMap();
    }
    // Its return value is ignored here; a broken chain throws.
    CheckMap();
}

TFlatFile::~TFlatFile()
{
    // Detaches open block streams first, so their later Commit throws "block file is closed"
    // rather than using a freed pointer. Their destructors drop that error, so unwritten data in
    // them is not saved.
    for (TObjectStream* s : OpenStreams) s->FlatFile = nullptr;
    // Saves only a stream-backed read-write file that has not failed partway; an OpenForWriting
    // copy waits for Commit.
    if (CommitPath.empty() && OpenMode == TOpenMode::ReadWrite && !Broken) {
        try {
            SaveMap();
            if (auto* fs = dynamic_cast<TFileStream*>(File.get())) fs->Flush();
        } catch (...) {
            // Destructors only try; Commit reports.
        }
    }
}

std::unique_ptr<TFlatFile> TFlatFile::OpenForReading(const std::string& path)
{
    auto stream = std::make_unique<TFileStream>(path, TFileStream::Mode::Read);
    return std::make_unique<TFlatFile>(std::move(stream), TOpenMode::Read);
}

std::unique_ptr<TFlatFile> TFlatFile::OpenForWriting(const std::string& path)
{
    auto memory = std::make_unique<TMemoryStream>();
    memory->SetName(path);
    std::error_code ec;
    // The error_code form reports a failed check instead of throwing, so the failure can be raised
    // through ThrowFileError.
    bool exists = std::filesystem::exists(std::filesystem::path(path), ec);
    if (ec) ThrowFileError(path, "не удалось открыть файл", ec.value());
    if (exists) {
        // Checked where it lies first; then only what its blocks reach is
        // copied (a file that is no block file keeps only its header).
        auto file = std::make_unique<TFileStream>(path, TFileStream::Mode::Read);
        int64_t extent = std::min<int64_t>(file->Size(), HeaderSize);
        char magic[4] = {};
        // A file shorter than four bytes keeps an all-zero magic, so the comparison below fails.
        if (file->Size() >= 4) {
            file->ReadBuffer(magic, 4, "block file magic");
            file->Seek(0);
        }
        if (std::memcmp(magic, "FM00", 4) == 0) {
            // Opened read-only to check it. Tail offset minus one is the file byte just past the
            // last block's data, because each block's Size counts one byte more than it stores.
            TFlatFile checked(std::move(file), TOpenMode::Read);
            extent = std::min<int64_t>(checked.Stream().Size(), int64_t(checked.BlockOf(TailHandle).Offset) - 1);
            // Takes the stream back before checked is destroyed. The cast holds because this same
            // TFileStream was handed in, and a read-only TFlatFile saves nothing when destroyed.
            file.reset(static_cast<TFileStream*>(checked.File.release()));
        }
        std::string bytes(static_cast<std::size_t>(extent), '\0');
        file->Seek(0);
        file->ReadBuffer(bytes.data(), bytes.size(), "block file");
        memory = std::make_unique<TMemoryStream>(std::move(bytes));
        memory->SetName(path);
    }
    // A copied block file is checked again here, now as the memory stream that will be written.
    auto flat = std::make_unique<TFlatFile>(std::move(memory), TOpenMode::ReadWrite);
    // Set after construction, so the destructor never saves this copy; only Commit writes it out.
    flat->CommitPath = path;
    return flat;
}

void TFlatFile::NewMap()
{
    // The tail's gap is the int32_t maximum, so a by-gap lower-bound search for any size finds at
    // least the tail.
    for (const TFlatFileBlock& b : {TFlatFileBlock{FirstHandle, HeaderSize, 1, 0},
                                    TFlatFileBlock{MapHandle, HeaderSize + 1, 1, 0},
                                    TFlatFileBlock{TailHandle, HeaderSize + 2, 0, TailGap}})
        AppendRecord(TBlockRecord(b).Bytes);
}

void TFlatFile::LoadMap(int64_t fileSize)
{
    // The map's offset is kept in header bytes 4 to 7; it must lie past the header and inside the
    // file.
    int32_t mapOffset = GetI32(Header + 4);
    if (mapOffset <= HeaderSize || mapOffset >= fileSize)
        ThrowFormat(File->Name(), 4, "block map offset",
                    "the block map offset " + Str(mapOffset) + " lies outside the file of " + Str(fileSize) +
                        " bytes");
    try {
        File->Seek(mapOffset);
        ReadIndexedForm(*File);
        // The position after reading marks the map's end, so the check can confirm the map fits in
        // its block.
        CheckLoadedMap(fileSize, mapOffset, File->Position());
    } catch (ETarnError& e) {
        e.AddContext("damaged block map", File->Name());
        throw;
    }
}

void TFlatFile::CheckLoadedMap(int64_t fileSize, int32_t mapOffset, int64_t mapEnd) const
{
    auto fail = [&](const std::string& message) { ThrowFormat(File->Name(), mapOffset, "block map", message); };
    if (ItemSize != BlockRecordSize) fail("records of " + Str(ItemSize) + " bytes where 16 are expected");
    if (IndexCount() != 3 || Indexes[ByHandle]->FieldOffset != HandleField ||
        Indexes[ByOffset]->FieldOffset != OffsetField || Indexes[ByGap]->FieldOffset != GapField)
        fail("its indexes are not those of a block map");
    const TIndex& byHandle = *Indexes[ByHandle];
    const TIndex& byOffset = *Indexes[ByOffset];
    int32_t n = byOffset.Count;
    if (n < 3) fail("it holds fewer than the three reserved blocks");
    // The by-handle index is already sorted, so a repeated handle shows up as two equal
    // neighbours.
    for (int32_t p = 1; p < n; ++p)
        if (GetI32(byHandle.KeyOf(byHandle.ItemPtr(p - 1))) == GetI32(byHandle.KeyOf(byHandle.ItemPtr(p))))
            fail("handle " + Str(GetI32(byHandle.KeyOf(byHandle.ItemPtr(p)))) + " appears twice");
    bool mapSeen = false;
    // Walks the blocks in offset order, checking that each one ends exactly where the next begins.
    for (int32_t p = 0; p < n; ++p) {
        TFlatFileBlock b = Block(byOffset.RecNoAt(p));
        std::string which = "block " + Str(b.Handle) + " (offset " + Str(b.Offset) + ", size " + Str(b.Size) +
                            ", gap " + Str(b.Gap) + ")";
        if (p == 0 && (b.Handle != FirstHandle || b.Offset != HeaderSize || b.Size != 1))
            fail(which + " comes first where the fixed block at offset 256 belongs");
        if (p == n - 1) {
            if (b.Handle != TailHandle || b.Size != 0 || b.Gap != TailGap)
                fail(which + " comes last where the tail belongs");
            // The blocks and the free gaps between them lie in the file, but
            // for the unwritten end of the map's block (under 1 KiB as
            // written): a save then copies and grows no more than the file.
            if (int64_t(b.Offset) - 1 > fileSize + MaxSlackPastEnd)
                fail("the blocks and their gaps reach " + Str(int64_t(b.Offset) - 1) +
                     " bytes, far beyond the end of the file (" + Str(fileSize) + " bytes)");
            break;
        }
        if (b.Handle == TailHandle) fail("the tail is not the last block");
        if (b.Size < 1 || b.Gap < 0) fail(which + ": impossible size or gap");
        TFlatFileBlock next = Block(byOffset.RecNoAt(p + 1));
        // Computed in int64_t so that offset + size + gap cannot overflow.
        if (int64_t(b.Offset) + b.Size + b.Gap != next.Offset)
            fail(which + " does not end where the next block (offset " + Str(next.Offset) + ") begins");
        if (b.Handle == MapHandle) {
            // The map's own data is exempt from the end-of-file test below. Instead it must sit at
            // the header's offset and hold every byte that was read, which is at most Size - 1.
            if (b.Offset != mapOffset || mapEnd - mapOffset > int64_t(b.Size) - 1)
                fail(which + " does not hold the block map that the header points to");
            mapSeen = true;
        } else if (int64_t(b.Offset) + b.Size - 1 > fileSize) {
            fail(which + ": its data lies beyond the end of the file (" + Str(fileSize) + " bytes)");
        }
    }
    if (!mapSeen) fail("it has no block for itself (handle 3)");
}

// A lighter check than on loading, run again around every write. The last block's size is not
// tested, only its gap.
bool TFlatFile::CheckMap() const
{
    const TIndex& byOffset = *Indexes[ByOffset];
    int32_t n = byOffset.Count;
    if (n == 0 || Block(byOffset.RecNoAt(0)).Offset != HeaderSize) return false;
    for (int32_t p = 0; p < n; ++p) {
        TFlatFileBlock b = Block(byOffset.RecNoAt(p));
        bool bad = b.Gap < 0;
        if (p + 1 < n) {
            TFlatFileBlock next = Block(byOffset.RecNoAt(p + 1));
            bad = bad || b.Size < 1 || int64_t(b.Offset) + b.Size + b.Gap != next.Offset;
        }
        if (bad) throw ETarnError("Error occured when flat file map checking.");
    }
    return true;
}

TFlatFileBlock TFlatFile::Block(int32_t recNo) const
{
    if (recNo < 0 || recNo >= Count) throw EObjList("Index out of range");
    const uint8_t* p = ItemPtr(recNo);
    return {GetI32(p + HandleField), GetI32(p + OffsetField), GetI32(p + SizeField), GetI32(p + GapField)};
}

// Goes through UpdateRecord, so the by-offset and by-gap indexes follow any field that changes.
void TFlatFile::PutBlock(int32_t recNo, const TFlatFileBlock& b) { UpdateRecord(recNo, TBlockRecord(b).Bytes); }

void TFlatFile::FailMap(const std::string& message) const { throw ETarnError(File->Name() + ": " + message); }

void TFlatFile::CheckWritable(const char* operation) const
{
    if (OpenMode == TOpenMode::Read) FailMap(std::string("opened for reading: cannot ") + operation);
    if (Broken) FailMap(std::string("an earlier write failed halfway: cannot ") + operation);
}

void TFlatFile::CheckUserHandle(int32_t handle) const
{
    // Handles 1 to 3 belong to the first block, the tail and the map.
    if (handle == FirstHandle || handle == TailHandle || handle == MapHandle)
        throw EInvalidObjectHandle(File->Name() + ", handle " + Str(handle) + ": reserved for the block file itself");
}

bool TFlatFile::ObjectExists(int32_t handle) const
{
    int32_t recNo;
    return FindRecord(ByHandle, handle, recNo);
}

int32_t TFlatFile::RecordOf(int32_t handle) const
{
    int32_t recNo;
    if (!FindRecord(ByHandle, handle, recNo))
        throw EInvalidObjectHandle(File->Name() + ", handle " + Str(handle) + ": Invalid Object Handle.");
    return recNo;
}

int32_t TFlatFile::NewObject(int32_t handle)
{
    CheckWritable("create a block");
    int32_t h = handle;
    // Handle 0 or a taken handle gets the largest handle + 1, but never below 10: after a fresh
    // map the largest is 3, giving 10, and 42 gives 43. Since the map always holds handles 1 to 3,
    // asking for one of them also yields a new handle.
    if (h == 0 || ObjectExists(h)) {
        const TIndex& byHandle = *Indexes[ByHandle];
        // The by-handle index holds at least the three reserved blocks, so its last entry exists
        // and holds the largest handle.
        int32_t largest = GetI32(byHandle.KeyOf(byHandle.ItemPtr(byHandle.Count - 1)));
        if (largest == std::numeric_limits<int32_t>::max()) FailMap("no block handles left");
        h = std::max(10, largest + 1);
    }
    int32_t t = RecordOf(TailHandle);
    TFlatFileBlock tail = Block(t);
    if (tail.Offset == std::numeric_limits<int32_t>::max())
        throw EWriteError(File->Name() + ": the block file cannot grow beyond 2 GiB");
    // The new block takes the tail's offset with Size 1 and Gap 0, and the tail moves up by one,
    // so the chain stays unbroken.
    AppendRecord(TBlockRecord({h, tail.Offset, 1, 0}).Bytes);
    tail.Offset += 1;
    PutBlock(t, tail);
    return h;
}

int32_t TFlatFile::NewObject(int32_t handle, std::unique_ptr<TObjectStream>& stream)
{
    int32_t h = NewObject(handle);
    stream = std::make_unique<TObjectStream>(this, h);
    return h;
}

std::unique_ptr<TObjectStream> TFlatFile::OpenObject(int32_t handle, bool rewrite)
{
    CheckUserHandle(handle);
    if (ObjectExists(handle)) {
        // The data is read at once into the stream; rewrite instead gives an empty stream that
        // replaces the data when committed.
        if (!rewrite) return std::make_unique<TObjectStream>(this, handle, ReadObject(handle));
        CheckWritable("rewrite a block");
        return std::make_unique<TObjectStream>(this, handle);
    }
    // With handle 0, NewObject picks a handle of its own, so the comparison below fails after that
    // block was created.
    if (!rewrite) RecordOf(handle); // raises "Invalid Object Handle."
    std::unique_ptr<TObjectStream> stream;
    if (NewObject(handle, stream) != handle)
        throw ETarnError("Cannot create object with given handle. Internal error.");
    return stream;
}

std::string TFlatFile::ReadObject(int32_t handle)
{
    CheckUserHandle(handle);
    TFlatFileBlock b = BlockOf(handle);
    // Size 1 means no data bytes; any other block holds Size - 1 bytes starting at Offset.
    if (b.Size <= 1) return std::string();
    try {
        File->Seek(b.Offset);
        return File->readBytes(static_cast<std::size_t>(b.Size - 1), "block data");
    } catch (ETarnError& e) {
        e.AddContext("block " + Str(handle), File->Name());
        throw;
    }
}

// The fit for a block of newLength bytes, checked before anything changes.
void TFlatFile::CheckResize(int32_t handle, int32_t newLength) const
{
    if (newLength < 0 || newLength > MaxBlockLength)
        throw EWriteError(File->Name() + ": a block of " + Str(newLength) + " bytes cannot be stored");
    int32_t b = RecordOf(handle);
    int32_t f;
    // The record with the smallest gap of at least newLength + 1 bytes; only a map without the
    // tail's huge gap finds none.
    FindRecord(ByGap, newLength + 1, f);
    if (f < 0) FailMap("the block map has no tail");
    TFlatFileBlock fit = Block(f);
    // A moved block starts at fit.Offset + fit.Size and must end within int32_t. For example, a
    // fit at 1000 with size 50 and newLength 99 ends at 1150. A block staying in its own room does
    // not grow the file.
    if (f != b && int64_t(fit.Offset) + fit.Size + newLength + 1 > std::numeric_limits<int32_t>::max())
        throw EWriteError(File->Name() + ": the block file cannot grow beyond 2 GiB");
}

void TFlatFile::ResizeBlock(int32_t handle, int32_t newLength)
{
    CheckWritable("resize a block");
    // The map block may be resized here; only the first block and the tail are refused.
    if (handle == FirstHandle || handle == TailHandle) CheckUserHandle(handle);
    CheckResize(handle, newLength);
    try {
        // Any failure after this point may leave the map half changed, so Broken stops all later
        // writes.
        DoResizeBlock(handle, newLength);
    } catch (...) {
        Broken = true;
        throw;
    }
}

void TFlatFile::DoResizeBlock(int32_t handle, int32_t newLength)
{
    auto fit32 = [&](int64_t v) {
        if (v < 0 || v > std::numeric_limits<int32_t>::max()) FailMap("block offset or gap out of range");
        return static_cast<int32_t>(v);
    };
    // Size is stored as data length + 1.
    int32_t need = newLength + 1;
    int32_t b = RecordOf(handle);
    TFlatFileBlock B = Block(b);
    int32_t f;
    FindRecord(ByGap, need, f);
    int32_t position = PositionOf(*Indexes[ByOffset], b, B.Offset);
    if (position == 0) FailMap("the first block cannot be resized");
    int32_t p = Indexes[ByOffset]->RecNoAt(position - 1);
    TFlatFileBlock P = Block(p);
    // The bytes from the block's offset to the next block: its own size plus its gap.
    int64_t room = int64_t(B.Size) + B.Gap;
    if (f != b) {
        // The block's old place joins the gap before it; it moves after the fit.
        P.Gap = fit32(P.Gap + room);
        PutBlock(p, P);
        // Read again because f may be p, whose gap was just enlarged.
        TFlatFileBlock F = Block(f); // may be P
        B.Size = need;
        B.Offset = fit32(int64_t(F.Offset) + F.Size);
        if (F.Handle == TailHandle) {
            B.Gap = 0;
            F.Offset = fit32(int64_t(F.Offset) + need);
        } else {
            // The block takes the start of F's gap and keeps the rest. F at 500 with size 20 and
            // gap 100, and need 30, puts B at 520 with gap 70, and 520 + 30 + 70 = 620 = 500 + 20
            // + 100.
            B.Gap = F.Gap - need;
            F.Gap = 0;
        }
        PutBlock(f, F);
        MarkBlock(P.Handle, false);
        MarkBlock(F.Handle, false);
    } else {
        // Its own gap is the best fit: the block moves to the end of its room.
        P.Gap = fit32(P.Gap + room - need);
        PutBlock(p, P);
        // The new start is old offset + size + gap - need, which is at least old offset + size, so
        // the block never lands on its own old bytes. For example, P at 300 with size 10, and B at
        // 310 with size 5 and gap 40, and need 20, puts B at 335.
        B.Offset = fit32(int64_t(P.Offset) + P.Size + P.Gap);
        B.Gap = 0;
        B.Size = need;
        MarkBlock(P.Handle, false);
    }
    // Only the map changes here; no file bytes are moved, so the data is written afterwards by the
    // caller.
    PutBlock(b, B);
    MarkBlock(B.Handle, true);
}

void TFlatFile::WriteObject(int32_t handle, const void* buffer, int32_t count)
{
    CheckWritable("write a block");
    CheckUserHandle(handle);
    // Checked before anything changes, so a block that cannot fit leaves the file untouched and
    // usable.
    CheckResize(handle, count);
    try {
        DoResizeBlock(handle, count);
        if (!CheckMap()) FailMap("the first block is not at offset 256: nothing written");
        if (count > 0 && buffer) {
            File->Seek(BlockOf(handle).Offset);
            File->Write(buffer, static_cast<std::size_t>(count));
            Dirty = true;
        }
        // The resize normally recorded this handle already, so this second mark saves the map. If
        // the resize's own mark saved it, this one starts a new record instead.
        MarkBlock(handle, true);
    } catch (...) {
        Broken = true;
        throw;
    }
}

void TFlatFile::MarkBlock(int32_t handle, bool dataWrite)
{
    // A pending map-only change is saved at the next data write. Otherwise the first change of a
    // handle is only recorded, and a second change of that handle saves the map, or defers the
    // save when it touches only the map.
    if (dataWrite && SaveDue) {
        SaveMap();
        return;
    }
    uint8_t key[4];
    PutI32(key, handle);
    int32_t at;
    if (!ChangedHandles->Search(key, at)) {
        ChangedHandles->InsertAt(at, key);
        return;
    }
    if (dataWrite)
        SaveMap();
    else
        SaveDue = true;
}

void TFlatFile::SaveMap()
{
    // DoResizeBlock below calls MarkBlock, which could call SaveMap again; InSave stops that
    // nested call.
    if (InSave) return;
    SaveDue = false;
    if (ChangedHandles->Count == 0) return;
    CheckWritable("write its block map");
    struct TInSave {
        bool& Flag;
        explicit TInSave(bool& f) : Flag(f) { Flag = true; }
        ~TInSave() { Flag = false; }
    } inSave(InSave);
    auto checked = [&] {
        try {
            if (!CheckMap()) FailMap("the first block is not at offset 256");
        } catch (ETarnError& e) {
            Broken = true;
            e.AddContext("block map not written", File->Name());
            throw;
        }
    };
    checked();
    TMemoryStream map;
    Store(map);
    // Rounded up to whole KiB, so 1500 bytes reserve 2048; the spare room absorbs the changes
    // caused by moving the map.
    int64_t rounded = (map.Size() + 1023) / 1024 * 1024;
    if (rounded > MaxBlockLength) throw EWriteError(File->Name() + ": the block map is too large");
    CheckResize(MapHandle, static_cast<int32_t>(rounded));
    try {
        DoResizeBlock(MapHandle, static_cast<int32_t>(rounded));
        map.Clear();
        // Moving the map block changes offsets and gaps but adds no records, so the stored size
        // stays the same and fits the block.
        Store(map); // again: the move changed the map
        checked();
        TFlatFileBlock b = BlockOf(MapHandle);
        if (map.Size() > int64_t(b.Size) - 1) FailMap("Internal error");
        File->Seek(b.Offset);
        File->Write(map.Bytes().data(), map.Bytes().size());
        // The header is written only after the map data, so it points to a complete map.
        std::memcpy(Header, "FM00", 4);
        PutI32(Header + 4, b.Offset);
        File->Seek(0);
        File->Write(Header, HeaderSize);
        Dirty = true;
        ChangedHandles->Clear();
    } catch (...) {
        Broken = true;
        throw;
    }
}

void TFlatFile::CommitMap()
{
    CheckWritable("commit");
    SaveMap();
    try {
        if (!CheckMap()) FailMap("the first block is not at offset 256: nothing written");
    } catch (...) {
        Broken = true;
        throw;
    }
    // Only a file stream is flushed; a memory copy reaches disk through Commit.
    if (auto* fs = dynamic_cast<TFileStream*>(File.get())) fs->Flush();
}

void TFlatFile::Commit()
{
    if (OpenMode == TOpenMode::Read) return;
    CommitMap();
    if (!CommitPath.empty() && Dirty) {
        // The cast holds because only OpenForWriting sets CommitPath, and it always uses a
        // TMemoryStream.
        static_cast<TMemoryStream&>(*File).SaveToFile(CommitPath);
        Dirty = false;
    }
}

void TFlatFile::Commit(TSafeFileBatch& batch)
{
    if (OpenMode == TOpenMode::Read) return;
    CommitMap();
    if (!CommitPath.empty() && Dirty) {
        // Hands the bytes to the batch instead of writing them, so all files in the batch are
        // replaced together.
        batch.Add(CommitPath, static_cast<TMemoryStream&>(*File).Bytes());
        Dirty = false;
    }
}

// ---------------------------------------------------------------- TObjectStream

TObjectStream::TObjectStream(TFlatFile* flatFile, int32_t handle, std::string bytes)
    : TMemoryStream(std::move(bytes)), FlatFile(flatFile), Handle(handle)
{
    if (FlatFile) {
        SetName(FlatFile->Stream().Name() + ", block " + Str(handle));
        // Registered so the flat file's destructor can clear FlatFile if it goes first.
        FlatFile->OpenStreams.insert(this);
    }
}

TObjectStream::~TObjectStream()
{
    if (Modified) {
        try {
            Commit();
        } catch (...) {
            // Destructors only try; Commit reports.
        }
    }
    // Runs after Commit, so a failed commit still unregisters the stream.
    if (FlatFile) FlatFile->OpenStreams.erase(this);
}

void TObjectStream::Write(const void* buffer, std::size_t n)
{
    TMemoryStream::Write(buffer, n);
    // Only writes mark the stream; bytes given to the constructor do not.
    Modified = true;
}

void TObjectStream::Commit()
{
    if (!Modified) return;
    if (!FlatFile) throw ETarnError(Name() + ": its block file is closed");
    // Checked here because WriteObject takes the length as int32_t.
    if (Size() > MaxBlockLength) throw EWriteError(Name() + ": " + Str(Size()) + " bytes do not fit one block");
    FlatFile->WriteObject(Handle, Bytes().data(), static_cast<int32_t>(Size()));
    Modified = false;
}

} // namespace tarn
