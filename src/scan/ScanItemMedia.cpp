// The media data of an item: its sub-hash holder by the kind of its pool,
// loaded from and saved to the sub-hash tables (TISH, TVSH, TASH) under its
// file id; the video holder's frame maps, indexes and plan; its metadata
// record, read from TM or from the file and stored in TM; and the dispatch
// that makes its media facts known. Each table is held by its own
// reader/writer lock: shared to load, exclusive to save.

#include <algorithm>
#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "dblite/DBLite.h"
#include "dblite/DBLiteDesc.h"
#include "lib/LibClassPackedDate.h"
#include "lib/LibGenTextNormalize.h"
#include "media/IdCards.h"
#include "media/MediaInfo.h"
#include "platform/LogLevels.h"
#include "scan/AudioInfoData.h"
#include "scan/ItemSubHashes.h"
#include "scan/ScanContext.h"
#include "scan/ScanFileImage.h"
#include "scan/ScanFileVideo.h"
#include "scan/ScanItem.h"
#include "scan/ScanServices.h"

namespace {

const QString kUnit = QStringLiteral("ScanItem");

constexpr std::int32_t kImageSubHashes = 10;
constexpr std::int32_t kShrunkImageSubHashes = 5;
// A text of TM (100 bytes: its characters and a terminator) holds at most
// this many characters.
constexpr std::int32_t kTMTextCapacity = 49;

// The rows of the sub-hash tables, as the tables hold them.
struct sTISHRow
{
    std::int32_t fileId;
    std::int32_t index; // the entry's place in the array; never read
    std::int64_t hash;
};
static_assert(sizeof(sTISHRow) == 16);

struct sTASHRow
{
    std::int32_t fileId;
    std::int32_t word;
};
static_assert(sizeof(sTASHRow) == 8);

struct sTVSHRow
{
    std::int32_t fileId;
    std::int16_t spare; // never read
    std::int8_t map;
    std::int8_t flags; // bit 0 flag byte A, bit 1 flag byte B
    std::int32_t key;
    std::int32_t hash;
};
static_assert(sizeof(sTVSHRow) == 16);

// The fixed part of a TM row: fields 0 to 7.
#pragma pack(push, 1)
struct sTMFixed
{
    std::int32_t fileId;
    std::int32_t date;
    float latitude;
    float longitude;
    std::uint16_t altitude;
    std::int16_t spare;
    std::int16_t year;
    std::int16_t track;
};
#pragma pack(pop)
static_assert(sizeof(sTMFixed) == 24);

constexpr int kTMFirstText = 8;
constexpr int kTMTexts = 7;

std::uint64_t FileKey(std::int32_t fileId)
{
    return std::uint64_t(std::uint32_t(fileId));
}

QString Shortage(std::int32_t fileId, std::int32_t found, std::int32_t expected)
{
    return QStringLiteral("uiFK=") + QString::number(std::uint32_t(fileId)) + QStringLiteral(" Found=")
           + QString::number(found) + QStringLiteral(" Expected=") + QString::number(expected);
}

// Texts of the record in TM order (fields 8 to 14).
const QString* RecordTexts(const sItemMetadata& record, int i)
{
    const QString* texts[kTMTexts] = {&record.model, &record.serial, &record.title, &record.album,
                                      &record.artist, &record.genre, &record.comment};
    return texts[i];
}

QString* RecordTexts(sItemMetadata& record, int i)
{
    return const_cast<QString*>(RecordTexts(static_cast<const sItemMetadata&>(record), i));
}

// The metadata request of a card's media kind.
std::uint32_t MetadataMask(const ExtIdCard* card)
{
    switch (card != nullptr ? card->FT : MediaKind::None) {
    case MediaKind::Image: return 0x708;
    case MediaKind::Video: return 0x10004700;
    case MediaKind::Audio: return 0x080FC000;
    default: return 0;
    }
}

} // namespace

// --- Frame maps ---------------------------------------------------------------------------

namespace {

TVideoSubHashes::TFrames::iterator FrameAt(TVideoSubHashes::TFrames& frames, std::uint32_t key)
{
    return std::lower_bound(frames.begin(), frames.end(), key,
                            [](const sVideoFrame& f, std::uint32_t k) { return f.key < k; });
}

} // namespace

void TVideoSubHashes::SetFrame(int m, std::uint32_t key, std::uint32_t hash, std::uint8_t flagA, std::uint8_t flagB)
{
    TFrames& map = frames[m != 0 ? 1 : 0];
    // Rows come in key order: the end is the usual place.
    if (map.empty() || map.back().key < key) {
        map.push_back(sVideoFrame{key, hash, flagA, flagB});
        return;
    }
    auto at = FrameAt(map, key);
    if (at != map.end() && at->key == key) {
        at->hash = hash;
        at->flagA = flagA;
        at->flagB = flagB;
        return;
    }
    map.insert(at, sVideoFrame{key, hash, flagA, flagB});
}

bool TVideoSubHashes::InsertFrame(int m, std::uint32_t key, std::uint32_t hash, std::uint8_t flagA,
                                  std::uint8_t flagB)
{
    if (m != 0 && m != 1)
        return false;
    TFrames& map = frames[m];
    if (map.empty() || map.back().key < key) {
        map.push_back(sVideoFrame{key, hash, flagA, flagB});
        return true;
    }
    auto at = FrameAt(map, key);
    if (at != map.end() && at->key == key)
        return false;
    map.insert(at, sVideoFrame{key, hash, flagA, flagB});
    return true;
}

const sVideoFrame* TVideoSubHashes::FindFrame(int m, std::uint32_t key) const
{
    if (m != 0 && m != 1)
        return nullptr;
    TFrames& map = const_cast<TFrames&>(frames[m]);
    auto at = FrameAt(map, key);
    return at != map.end() && at->key == key ? &*at : nullptr;
}

bool TVideoSubHashes::FindIndexed(int m, std::uint32_t masked, std::uint32_t& key) const
{
    if ((m != 0 && m != 1) || index[m] == nullptr)
        return false;
    const TIndex& entries = *index[m];
    auto at = std::lower_bound(entries.begin(), entries.end(), masked,
                               [](const sVideoKeyIndexEntry& e, std::uint32_t h) { return e.masked < h; });
    if (at == entries.end() || at->masked != masked)
        return false;
    key = at->key;
    return true;
}

bool TVideoSubHashes::InSet(std::uint32_t masked) const
{
    return keySet != nullptr && std::binary_search(keySet->begin(), keySet->end(), masked);
}

std::size_t TVideoSubHashes::MemoryBytes() const
{
    std::size_t bytes = sizeof(*this);
    for (const TFrames& map : frames)
        bytes += map.capacity() * sizeof(sVideoFrame);
    if (plan)
        bytes += sizeof(sVideoSegmentPlan);
    if (keySet)
        bytes += sizeof(*keySet) + keySet->capacity() * sizeof(std::uint32_t);
    for (const auto& entries : index)
        if (entries)
            bytes += sizeof(*entries) + entries->capacity() * sizeof(sVideoKeyIndexEntry);
    return bytes;
}

// --- Loading and saving rows ----------------------------------------------------------------

namespace {

// Hands each of the first count rows of the file id, copied into a Row, to
// take, under the table's shared lock; the number of rows handed.
template <typename Row, typename Take>
std::int32_t WalkRows(TDBLiteTable& table, std::int32_t fileId, std::int32_t count, Take take)
{
    std::shared_lock<TSrwLock> reader(table.RowLock());
    std::int32_t read = 0;
    for (std::uint8_t* r = table.FindNextRowT2(0, FileKey(fileId), nullptr); r != nullptr && read < count;
         r = read < count ? table.FindNextRowT2(0, FileKey(fileId), r) : nullptr) {
        Row data{};
        table.CopyRowData(r, &data, sizeof data);
        take(read++, data);
    }
    return read;
}

} // namespace

std::int32_t LoadSubHash(TDBLiteTable& table, TImageSubHashes& holder, std::int32_t fileId, std::int32_t count,
                         const TScanContext* scan)
{
    if (holder.values != nullptr)
        return 0;
    if (count <= 0)
        return -1;
    auto values = std::make_unique<std::uint64_t[]>(std::size_t(count));
    const std::int32_t found = WalkRows<sTISHRow>(
        table, fileId, count, [&](std::int32_t i, const sTISHRow& row) { values[std::size_t(i)] = std::uint64_t(row.hash); });
    if (found < count) {
        ScanLog(scan, kUnit, __LINE__, QStringLiteral("LoadSubHash"), QStringLiteral("Too few image SubHash in database"),
                eLogLevel::Error, Shortage(fileId, found, count));
        return -1;
    }
    holder.values = std::move(values);
    holder.count = count;
    return count;
}

std::int32_t LoadSubHash(TDBLiteTable& table, TAudioSubHashes& holder, std::int32_t fileId, const TScanContext* scan)
{
    if (holder.words != nullptr)
        return 0;
    constexpr std::int32_t count = TAudioSubHashes::kWords;
    auto words = std::make_unique<std::uint32_t[]>(std::size_t(count));
    const std::int32_t found = WalkRows<sTASHRow>(
        table, fileId, count, [&](std::int32_t i, const sTASHRow& row) { words[std::size_t(i)] = std::uint32_t(row.word); });
    if (found < count) {
        ScanLog(scan, kUnit, __LINE__, QStringLiteral("LoadSubHash"), QStringLiteral("Too few audio SubHash in database"),
                eLogLevel::Error, Shortage(fileId, found, count));
        return -1;
    }
    holder.words = std::move(words);
    return count;
}

std::int32_t LoadSubHash(TDBLiteTable& table, TVideoSubHashes& holder, std::int32_t fileId, std::int32_t count)
{
    if (!holder.frames[0].empty() || !holder.frames[1].empty())
        return 0;
    WalkRows<sTVSHRow>(table, fileId, count, [&](std::int32_t, const sTVSHRow& row) {
        holder.SetFrame(row.map != 0 ? 1 : 0, std::uint32_t(row.key), std::uint32_t(row.hash),
                        std::uint8_t(row.flags & 1), std::uint8_t((row.flags >> 1) & 1));
    });
    for (auto& map : holder.frames)
        map.shrink_to_fit();
    return std::int32_t(holder.FrameCount());
}

void SaveSubHash(TDBLiteTable& table, const TImageSubHashes& holder, std::int32_t fileId, const TScanContext* scan)
{
    if (holder.values == nullptr)
        return;
    // The table keeps all ten: a shrunk or partly loaded array would leave
    // rows that no later load accepts.
    if (holder.count < kImageSubHashes) {
        ScanLog(scan, kUnit, __LINE__, QStringLiteral("SaveSubHash"),
                QStringLiteral("Image SubHash not saved: the array is not full"), eLogLevel::Error,
                Shortage(fileId, holder.count, kImageSubHashes));
        return;
    }
    TDBLiteWriteGuard writer(table);
    for (std::int32_t i = 0; i < kImageSubHashes; ++i) {
        const sTISHRow data{fileId, i, std::int64_t(holder.values[std::size_t(i)])};
        table.InsertRow(&data, 0, false);
    }
}

void SaveSubHash(TDBLiteTable& table, const TAudioSubHashes& holder, std::int32_t fileId)
{
    if (holder.words == nullptr)
        return;
    TDBLiteWriteGuard writer(table);
    for (std::int32_t i = 0; i < TAudioSubHashes::kWords; ++i) {
        const sTASHRow data{fileId, std::int32_t(holder.words[std::size_t(i)])};
        table.InsertRow(&data, 0, false);
    }
}

void SaveSubHash(TDBLiteTable& table, const TVideoSubHashes& holder, std::int32_t fileId)
{
    TDBLiteWriteGuard writer(table);
    for (int m = 0; m < 2; ++m) {
        for (const sVideoFrame& f : holder.frames[m]) {
            const std::uint8_t flagA = f.flagA;
            const std::uint8_t flagB = f.flagB;
            const sTVSHRow data{fileId, 0, std::int8_t(m), std::int8_t((flagA != 0 ? 1 : 0) | (flagB != 0 ? 2 : 0)),
                                std::int32_t(f.key), std::int32_t(f.hash)};
            table.InsertRow(&data, 0, false);
        }
    }
}

// --- The item's holder --------------------------------------------------------------------

void TScanItem::CreateSubHash()
{
    if (SubHashes() != nullptr)
        return;
    switch (PoolKind()) {
    case 1: SetSubHashes(std::make_unique<TImageSubHashes>()); break;
    case 2: SetSubHashes(std::make_unique<TVideoSubHashes>()); break;
    case 3: SetSubHashes(std::make_unique<TAudioSubHashes>()); break;
    default: break;
    }
}

void TScanItem::AllocSubHashArray(std::int32_t count)
{
    if (auto* image = HolderOf<TImageSubHashes>(SubHashes())) {
        if (image->values == nullptr && count > 0) {
            image->values = std::make_unique<std::uint64_t[]>(std::size_t(count));
            image->count = count;
        }
    } else if (auto* audio = HolderOf<TAudioSubHashes>(SubHashes())) {
        if (audio->words == nullptr)
            audio->words = std::make_unique<std::uint32_t[]>(TAudioSubHashes::kWords);
    }
}

std::int32_t TScanItem::LoadSubHashes(std::int32_t count)
{
    CreateSubHash();
    TDBLiteDesc* db = Database();
    TItemSubHashes* holder = SubHashes();
    if (db == nullptr || holder == nullptr)
        return 0;
    if (auto* image = HolderOf<TImageSubHashes>(holder))
        return db->TISH != nullptr ? LoadSubHash(*db->TISH, *image, row.fileId, count, Scan()) : 0;
    if (auto* video = HolderOf<TVideoSubHashes>(holder))
        return db->TVSH != nullptr ? LoadSubHash(*db->TVSH, *video, row.fileId, std::int32_t(Facts().subHashCount)) : 0;
    if (auto* audio = HolderOf<TAudioSubHashes>(holder))
        return db->TASH != nullptr ? LoadSubHash(*db->TASH, *audio, row.fileId, Scan()) : 0;
    return 0;
}

void TScanItem::SaveSubHashes()
{
    TDBLiteDesc* db = Database();
    TItemSubHashes* holder = SubHashes();
    if (db == nullptr || holder == nullptr)
        return;
    if (auto* image = HolderOf<TImageSubHashes>(holder); image != nullptr && db->TISH != nullptr)
        SaveSubHash(*db->TISH, *image, row.fileId, Scan());
    else if (auto* video = HolderOf<TVideoSubHashes>(holder); video != nullptr && db->TVSH != nullptr)
        SaveSubHash(*db->TVSH, *video, row.fileId);
    else if (auto* audio = HolderOf<TAudioSubHashes>(holder); audio != nullptr && db->TASH != nullptr)
        SaveSubHash(*db->TASH, *audio, row.fileId);
}

void TScanItem::FreeSubHashes()
{
    SetSubHashes(nullptr);
}

void TScanItem::ShrinkImageSubHash(TItemSubHashes* holder)
{
    auto* image = HolderOf<TImageSubHashes>(holder);
    if (image == nullptr || image->values == nullptr || image->count <= kShrunkImageSubHashes)
        return;
    auto kept = std::make_unique<std::uint64_t[]>(kShrunkImageSubHashes);
    std::copy_n(image->values.get(), kShrunkImageSubHashes, kept.get());
    image->values = std::move(kept);
    image->count = kShrunkImageSubHashes;
}

std::int32_t TScanItem::CountVideoFrameFlags(const TItemSubHashes* holder, std::int32_t map)
{
    const auto* video = HolderOf<TVideoSubHashes>(holder);
    if (video == nullptr || (map != 0 && map != 1))
        return 0;
    std::int32_t sum = 0;
    for (const sVideoFrame& f : video->frames[map])
        sum += f.flagA;
    return sum;
}

void TScanItem::IndexVideoSubHashes(TItemSubHashes* holder, std::uint32_t indexMask, std::uint32_t setMask,
                                    std::int32_t durationMs, const sDecoderSettings& settings)
{
    auto* video = HolderOf<TVideoSubHashes>(holder);
    if (video == nullptr)
        return;
    if (video->index[0] == nullptr) {
        for (int m = 0; m < 2; ++m) {
            auto entries = std::make_unique<TVideoSubHashes::TIndex>();
            entries->reserve(video->frames[m].size());
            for (const sVideoFrame& f : video->frames[m])
                entries->push_back(sVideoKeyIndexEntry{f.hash & indexMask, f.key});
            // Stable: the first frame of a masked hash stays first.
            std::stable_sort(entries->begin(), entries->end(),
                             [](const sVideoKeyIndexEntry& x, const sVideoKeyIndexEntry& y) {
                                 return x.masked < y.masked;
                             });
            // Only the hashes met once in their map are kept.
            std::size_t out = 0;
            for (std::size_t i = 0; i < entries->size();) {
                std::size_t j = i + 1;
                while (j < entries->size() && (*entries)[j].masked == (*entries)[i].masked)
                    ++j;
                if (j == i + 1)
                    (*entries)[out++] = (*entries)[i];
                i = j;
            }
            entries->resize(out);
            entries->shrink_to_fit();
            video->index[m] = std::move(entries);
        }
    }
    if (video->keySet == nullptr) {
        auto set = std::make_unique<std::vector<std::uint32_t>>();
        set->reserve(video->FrameCount());
        for (const auto& map : video->frames)
            for (const sVideoFrame& f : map)
                set->push_back(f.hash & setMask);
        std::sort(set->begin(), set->end());
        set->erase(std::unique(set->begin(), set->end()), set->end());
        set->shrink_to_fit();
        video->keySet = std::move(set);
    }
    if (video->plan == nullptr) {
        video->plan = std::make_unique<sVideoSegmentPlan>();
        PlanVideoSegments(*video->plan, durationMs, settings);
    }
}

void TScanItem::CopySubHashesFrom(std::int32_t otherId)
{
    TDBLiteDesc* db = Database();
    if (db == nullptr)
        return;
    CreateSubHash();
    TItemSubHashes* holder = SubHashes();
    if (auto* image = HolderOf<TImageSubHashes>(holder); image != nullptr && db->TISH != nullptr) {
        LoadSubHash(*db->TISH, *image, otherId, kImageSubHashes, Scan());
        SaveSubHash(*db->TISH, *image, row.fileId, Scan());
    } else if (auto* video = HolderOf<TVideoSubHashes>(holder); video != nullptr && db->TVSH != nullptr) {
        LoadSubHash(*db->TVSH, *video, otherId, std::int32_t(Facts().subHashCount));
        SaveSubHash(*db->TVSH, *video, row.fileId);
    } else if (auto* audio = HolderOf<TAudioSubHashes>(holder); audio != nullptr && db->TASH != nullptr) {
        LoadSubHash(*db->TASH, *audio, otherId, Scan());
        SaveSubHash(*db->TASH, *audio, row.fileId);
    }
}

// --- Metadata -----------------------------------------------------------------------------

bool TScanItem::ReadMetadataRow(std::int32_t fileId, sItemMetadata& record)
{
    TDBLiteDesc* db = Database();
    if (db == nullptr || db->TM == nullptr)
        return false;
    TDBLiteTable& tm = *db->TM;
    std::shared_lock<TSrwLock> reader(tm.RowLock());
    const std::uint8_t* r = tm.FindRow(0, FileKey(fileId));
    if (r == nullptr)
        return false;
    sTMFixed fixed{};
    tm.CopyRowData(r, &fixed, sizeof fixed);
    record.fileId = fixed.fileId;
    record.date = fixed.date;
    record.latitude = fixed.latitude;
    record.longitude = fixed.longitude;
    record.altitude = std::int16_t(fixed.altitude);
    record.spare = fixed.spare;
    record.year = fixed.year;
    record.track = fixed.track;
    std::uint8_t* cursor = nullptr;
    for (int i = 0; i < kTMTexts; ++i)
        *RecordTexts(record, i) = tm.ReadStrField(r, &cursor, kTMFirstText + i);
    return true;
}

void TScanItem::WriteMetadataRow(const sItemMetadata* record)
{
    TDBLiteDesc* db = Database();
    if (record == nullptr || db == nullptr || db->TM == nullptr)
        return;
    TDBLiteTable& tm = *db->TM;
    // A text's length byte and terminator take 3 bytes; the table cuts a
    // text at its capacity, so nothing beyond it is placed.
    std::int32_t characters = 0;
    for (int i = 0; i < kTMTexts; ++i)
        characters += std::min<std::int32_t>(std::int32_t(RecordTexts(*record, i)->size()), kTMTextCapacity);
    const sTMFixed fixed{record->fileId, record->date,  record->latitude, record->longitude,
                         std::uint16_t(record->altitude), record->spare, record->year, record->track};
    if (std::uint8_t* r = tm.NewRow(45 + 2 * characters, false)) {
        // The table stays locked from here to the commit.
        try {
            tm.WriteRowData(r, &fixed, sizeof fixed, false);
            std::uint8_t* cursor = nullptr;
            for (int i = 0; i < kTMTexts; ++i)
                tm.WriteStrField(r, cursor, kTMFirstText + i, *RecordTexts(*record, i));
        } catch (...) {
            tm.CommitRow(r);
            throw;
        }
        // A file id that has its row already keeps it: the new one goes.
        tm.CommitRow(r);
    }
    if (Facts().hasMetadata == 0) {
        EditFacts().hasMetadata = 1;
        if (rowOffset != 0 && db->TF != nullptr) {
            TDBLiteWriteGuard writer(*db->TF);
            db->TF->SetFieldInt(RowByPosition(), eTFField::HasMetadata, 1);
        }
    }
}

void TScanItem::LoadMetadata()
{
    if (Metadata() != nullptr)
        return;
    SetMetadata(std::make_unique<sItemMetadata>());
    sItemMetadata& record = *Metadata();
    if (Pool() == nullptr || !Pool()->HasMetadataExtension(GetExtension())) {
        // The defaults; compare texts stay as they are.
        record.fileId = 0;
        record.date = 0;
        record.latitude = sItemMetadata::kNoPosition;
        record.longitude = sItemMetadata::kNoPosition;
        record.altitude = -32768;
        record.spare = 0;
        record.year = 0;
        record.track = 0;
        return;
    }
    if (!ReadMetadataRow(row.fileId, record)) {
        const TMediaInfo info(TMediaInfo::InitFromFile, CacheFile4Analysis(this, true, nullptr), MetadataMask(Card()),
                              true, ExtCards());
        record.fileId = row.fileId;
        record.date = std::int32_t(FileTimeToUnixTime(info.Date));
        record.latitude = info.Latitude;
        record.longitude = info.Longitude;
        record.altitude = info.Altitude;
        record.spare = 0;
        record.year = std::int16_t(info.Year);
        record.track = std::int16_t(info.Track);
        record.model = info.CameraModel;
        record.serial = info.CameraSerial;
        record.title = info.Title;
        record.album = info.Album;
        record.artist = info.Artist;
        record.genre = info.Genre;
        record.comment = info.Comment;
        WriteMetadataRow(&record);
    }
    if (sItemCompareTexts* texts = CompareTexts()) {
        constexpr std::int32_t flags = kNormalizeRemoveSpaces | kNormalizeLowerCase;
        texts->texts[sItemCompareTexts::Device] = NormalizeString(record.model + record.serial, flags);
        texts->texts[sItemCompareTexts::Title] = NormalizeString(record.title, flags);
        texts->texts[sItemCompareTexts::Album] = NormalizeString(record.album, flags);
        texts->texts[sItemCompareTexts::Artist] = NormalizeString(record.artist, flags);
        texts->texts[sItemCompareTexts::Genre] = NormalizeString(record.genre, flags);
        texts->texts[sItemCompareTexts::Comment] = NormalizeString(record.comment, flags);
    }
}

void TScanItem::CopyMetadataFrom(std::int32_t otherId, bool ownMeta, bool otherMeta)
{
    if (ownMeta || !otherMeta || Metadata() != nullptr)
        return;
    auto record = std::make_unique<sItemMetadata>();
    if (!ReadMetadataRow(otherId, *record))
        return;
    record->fileId = row.fileId;
    WriteMetadataRow(record.get());
    SetMetadata(std::move(record));
}

// --- Media facts --------------------------------------------------------------------------

void TScanItem::RetrieveInfo(TAVcodec* decoder, TAudioInfoData* audioInfo, std::int32_t)
{
    // The readers decode as the item's search was told to.
    if (const TScanContext* scan = Scan(); scan != nullptr) {
        scan->HandToDecoder(decoder);
        if (audioInfo != nullptr && audioInfo->AVcodec() != decoder)
            scan->HandToDecoder(audioInfo->AVcodec());
    }
    switch (PoolKind()) {
    case 1:
        TScanFileImage::RetrieveInfo(this, decoder, nullptr);
        break;
    case 2:
        TScanFileVideo::RetrieveInfo(this, decoder);
        break;
    case 3:
        if (audioInfo != nullptr)
            audioInfo->RetrieveInfo(this);
        break;
    default:
        // Files compared as files have no facts to read.
        break;
    }
}

namespace {

// One identification thread's media facts reader: its audio reader, whose
// FFmpeg decoder reads the pictures too.
class TThreadFactsReader : public TItemInfoReader
{
public:
    void RetrieveInfo(TScanItem& item) override { item.RetrieveInfo(audio_.AVcodec(), &audio_, 0); }

private:
    TAudioInfoData audio_{nullptr};
};

} // namespace

TItemInfoReaderFactory ItemFactsReaderFactory()
{
    return [](std::function<bool()>) -> std::unique_ptr<TItemInfoReader> {
        return std::make_unique<TThreadFactsReader>();
    };
}
