#pragma once

// The in-memory record of one file found by a search: size, write time and
// names (the texts live in the search's strings bank), the 128-bit key of
// its row in the cache table TF with the row's columns and position (the
// media facts among them only when the row holds some), optional compare
// texts, link, portable-device and archive records, the record of its
// group, and the metadata record and sub-hashes loaded on demand. An item reads its pool and its search only
// through what they show their items (TPoolContext, TScanContext).
//
// Thread-safety: an item has no lock. It is built on one thread and read by
// the workers of its pool; the row's columns and position change only under
// the cache table's locks. Every thread that builds items or works on their
// rows must be registered with the cache database.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>

#include <QString>
#include <QStringList>

#include "dblite/DBLiteFile.h"
#include "devices/Wpd.h"
#include "lib/FixedBlockPool.h"
#include "lib/LibClassStringsBank.h"
#include "lib/SharedFields.h"
#include "platform/FileSystem.h"

class TAVcodec;
class TAudioInfoData;
class TBitmapEx;
class TDBLiteDesc;
class TGroopPoolDevice;
class TIdCardsExt;
class TPoolContext;
class TScanContext;
struct ExtIdCard;
struct sArchiveSource;
struct sFileStamp;
struct sDecoderSettings;
class TZip;
class TZipListings;

// The image of a TF row: 25 columns packed without gaps, the same bytes as
// the row's data in the table file.
struct sTFRow
{
    std::uint64_t keyLo = 0; // the item key, low half first
    std::uint64_t keyHi = 0;
    std::int64_t size = 0;      // 1: when the row was last reset or inserted
    std::int64_t writeTime = 0; // 2: FILETIME
    std::int64_t hash1 = 0;     // 3: first 4096 bytes
    std::int64_t hash2 = 0;     // 4: whole file; indexed
    std::int64_t hash3 = 0;     // 5: sample
    std::int8_t state = 0;      // 6: 0 normal, 1 no fingerprint, 2 no facts, 3 failed in this search (memory only)
    std::int8_t depth = 0;      // 7
    std::int8_t hasHash1 = 0;   // 8
    std::int8_t hasHash2 = 0;   // 9
    std::int8_t hasHash3 = 0;   // 10
    std::int8_t hasFacts = 0;   // 11
    std::int8_t hasMetadata = 0;     // 12
    std::int8_t winThumbFailed = 0;  // 13
    std::uint16_t subHashCount = 0;  // 14
    std::int8_t hashAlgo = 0;        // 15: code of the algorithm of the hash levels (HashAlgoCode)
    std::int8_t orientation = 0;     // 16
    std::uint16_t width = 0;         // 17
    std::uint16_t height = 0;        // 18
    std::uint32_t rate = 0;          // 19
    std::uint32_t bitrate = 0;       // 20
    std::int32_t duration = 0;       // 21
    std::int32_t audibleDuration = 0; // 22
    std::int32_t codec = 0;          // 23
    std::int32_t fileId = 0;         // 24: from the table's counter
};

static_assert(sizeof(sTFRow) == 96, "the TF row is 96 bytes");
static_assert(offsetof(sTFRow, size) == 16 && offsetof(sTFRow, writeTime) == 24 && offsetof(sTFRow, hash1) == 32
              && offsetof(sTFRow, hash2) == 40 && offsetof(sTFRow, hash3) == 48 && offsetof(sTFRow, state) == 56
              && offsetof(sTFRow, winThumbFailed) == 63 && offsetof(sTFRow, subHashCount) == 64
              && offsetof(sTFRow, hashAlgo) == 66 && offsetof(sTFRow, orientation) == 67
              && offsetof(sTFRow, width) == 68 && offsetof(sTFRow, height) == 70 && offsetof(sTFRow, rate) == 72
              && offsetof(sTFRow, bitrate) == 76 && offsetof(sTFRow, duration) == 80
              && offsetof(sTFRow, audibleDuration) == 84 && offsetof(sTFRow, codec) == 88
              && offsetof(sTFRow, fileId) == 92,
              "the TF row's columns sit at the table's offsets");

// The columns of its TF row that an item holds itself, which every search
// reads: the key, the hash levels 1 and 2, the file number and the state
// (the row's columns 0, 3, 4, 6, 8 to 10, 15 and 24). A search holds one
// item per file: the three level flags share a byte and the record takes 40
// bytes. The size and write time the row describes (columns 1 and 2) are
// nearly always the file's own, which the item holds already: the record
// only says whose they are (TScanItem::RowSize). Level 3, the sample (column
// 5), is made for large files only: the item's block of rare records keeps
// it (TScanItem::Hash3). The row's other columns, the media facts, are the
// item's sItemFacts.
struct sItemRow
{
    std::uint64_t keyLo = 0; // the item key, low half first
    std::uint64_t keyHi = 0;
    std::int64_t hash1 = 0;
    std::int64_t hash2 = 0;
    std::int32_t fileId = 0;
    std::int8_t state = 0; // 3: failed in this search (memory only)
    std::int8_t hashAlgo = 0;
    std::uint8_t hasHash1 : 1 = 0;
    std::uint8_t hasHash2 : 1 = 0;
    std::uint8_t hasHash3 : 1 = 0;
    // The size and write time of the row: 0 none yet (both read 0), 1 the
    // item's content's (ContentSize, ContentWriteTime), 2 others, kept in the
    // item's block of rare records.
    std::uint8_t times : 2 = 0;
};
static_assert(sizeof(sItemRow) == 40, "an item's row columns take 40 bytes");

// The media facts of a TF row (its columns 7, 11 to 14 and 16 to 23): only
// the searches of pictures, videos and sounds read and set them, so an item
// keeps them in its block of rare records, made when a fact is first set or
// loaded with a row that holds one. An item without them reads zeros.
struct sItemFacts
{
    std::uint32_t rate = 0;
    std::uint32_t bitrate = 0;
    std::int32_t duration = 0;
    std::int32_t audibleDuration = 0;
    std::int32_t codec = 0;
    std::uint16_t subHashCount = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::int8_t depth = 0;
    std::int8_t hasFacts = 0;
    std::int8_t hasMetadata = 0;
    std::int8_t winThumbFailed = 0;
    std::int8_t orientation = 0;
};

// TF column numbers the item writes one by one.
namespace eTFField {
enum : int { Key = 0, State = 6, HasMetadata = 12, WinThumbFailed = 13, FileId = 24 };
}

// The find record the file identification builds for each admitted file.
struct sFoundFile
{
    std::uint64_t linkSize = 0; // a link's target size
    QString folder;
    const WIN32_FIND_DATAW* findData = nullptr;
    QString linkPath;
    WpdObjectRef* wpdSource = nullptr; // ownership passes to the item
    std::int16_t archiveLength = 0;    // leading characters of folder that form the archive path
    const sArchiveSource* archiveSource = nullptr; // what the archive's listing told, kept by the search
    std::uint8_t archiveByte = 0;
    std::uint8_t folderSet = 0;
    std::uint8_t noCardFlag = 0;
};

// A folder entry of the duplicate-folder search.
struct sFolderEntryFile
{
    std::uint64_t size = 0;
    FILETIME creationTime;
    FILETIME lastAccessTime;
    FILETIME lastWriteTime;
    std::uint32_t attributes = 0;
    QString name;
};

// The hash of a folder's identity (device, inode) in the sets of walked
// folders.
struct sFolderIdentityHash
{
    std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& id) const
    {
        return std::hash<std::uint64_t>()(id.first * 0x9E3779B97F4A7C15ull ^ id.second);
    }
};

struct sFolderEntry
{
    QString folder;
    const sFolderEntryFile* entry = nullptr;
    WpdObjectRef* wpdSource = nullptr; // ownership passes to the item
};

struct sItemLink
{
    std::uint64_t targetSize = 0;
    QString targetPath;
    // The target's last-write time (FILETIME); 0 when it could not be read.
    std::uint64_t targetWriteTime = 0;
};

// What a look at an item's file on its disk reads of the item, taken on the
// thread that owns the item (a rename or a file job's completion changes its
// names there), so that another thread may look (TScanItem::FileExists and
// TScanItem::IsUnmodified of a look).
struct sFileLook
{
    QString path; // the file's whole path; a link's own
    // An archive member: its archive and its path inside it.
    bool member = false;
    QString archivePath;
    QString innerPath;
    // A portable-device file: its object and device (null: not connected).
    bool portable = false;
    WpdObjectRef object;
    TWpdDevice* device = nullptr;
    bool link = false;
    std::int64_t writeTime = 0; // TScanItem::KnownWriteTime
};

struct sArchiveRef
{
    std::int16_t archiveLength = 0;
    // 0 not extracted, 1 extracted copy current, 255 extraction failed,
    // kCopyNoRoom refused for want of room on the cache's volume,
    // kCopyOverCap past the cache's cap, kCopyOthersHold for the room the
    // other processes' copies being made hold on the volume,
    // kCopyNameUnknown failed as the tool knows no member by the name its
    // listing gave.
    std::uint8_t extractionState = 0;
    static constexpr std::uint8_t kCopyNoRoom = 254;
    static constexpr std::uint8_t kCopyOverCap = 253;
    static constexpr std::uint8_t kCopyOthersHold = 252;
    static constexpr std::uint8_t kCopyNameUnknown = 251;
    std::uint8_t archiveKind = 0;
    // Its place in its archive's queue of copies for the run
    // (ArchiveBatches.h).
    std::uint32_t batchIndex = 0;
    // What the archive's listing told (null for an item no listing made).
    const sArchiveSource* source = nullptr;
};

// Normalised texts of the text criteria.
struct sItemCompareTexts
{
    enum : int { Name, NameNoExt, Ext, Folder, Device, Title, Album, Artist, Genre, Comment, Count };
    QString texts[Count];
};

// What an item in a group holds of its group: the group, the same-content
// subgroup the grouping gave it and the share of its content a same-content
// comparison reads. Half the files of a search may sit in groups: the
// record takes 16 bytes, from a pool of blocks of its size. The user's state
// of the file and the grid's paint cache are the results' (resultSlot finds
// them).
struct sItemDisplay : TPoolAllocated<sItemDisplay>
{
    void* group = nullptr; // the group that holds the item
    // The record the results keep for the item, counted from 1; 0 while no
    // results keep one.
    std::uint32_t resultSlot = 0;
    std::int16_t identicalSubgroup = 0x7FFF;
    std::uint8_t comparePercent = 0;
};
static_assert(sizeof(sItemDisplay) == 16, "an item's group record takes 16 bytes");

// The item's metadata record, the image of its TM row; the metadata code
// fills it.
struct sItemMetadata
{
    virtual ~sItemMetadata() = default;
    static constexpr float kNoPosition = -32768.0f;

    std::int32_t fileId = 0;
    std::int32_t date = 0; // seconds since 1970 (UTC); 0 none
    float latitude = kNoPosition; // degrees
    float longitude = kNoPosition;
    std::int16_t altitude = -32768; // metres; -32768 none
    std::int16_t spare = 0;
    std::int16_t year = 0;
    std::int16_t track = 0;
    QString model;  // camera model
    QString serial; // the second device text
    QString title;
    QString album;
    QString artist;
    QString genre;
    QString comment;
};

// The holder of an item's similarity sub-hashes; each media kind has its
// own (scan/ItemSubHashes.h), which tells its kind without a cast.
class TItemSubHashes
{
public:
    enum class eKind : std::uint8_t { Other, Image, Video, Audio };
    TItemSubHashes() = default;
    virtual ~TItemSubHashes() = default;
    eKind Kind() const { return kind_; }

private:
    // First, so that the fields below share its word.
    eKind kind_ = eKind::Other;

public:
    // Set once the item was filed in a pool's candidate index (which then
    // checks a second filing under a key).
    bool filed = false;
    // The number of the group the pool's filing put the item in, -1 none;
    // the filing's alone (TFiledGroups).
    std::int32_t filedGroup = -1;

protected:
    explicit TItemSubHashes(eKind kind) : kind_(kind) {}
};

// The limits of the final image test, from the image pool's level.
struct sImageTestLimits
{
    std::int32_t DctKnee = 0;
    std::int32_t WaveletMax = 0;
    std::int32_t DctMax = 0;
    std::int32_t WaveletAtDctMax = 0;
    std::int32_t DiffHashMax = 0; // passed along, not read by the test
    std::int32_t VariantMax = 0;
};

// The file's identity on its device, for telling one file reached twice.
struct sFileIdentity
{
    std::uint64_t inode = 0;
    std::uint32_t device = 0; // st_dev folded to 32 bits
    bool known = false;
};

// The records few items have: compare texts (with a text criterion), a
// link, a portable-device or archive source, a metadata record and
// sub-hashes (media searches), and the values an item finds again from its
// other fields unless they differ (its criteria date, card and pool). An
// item makes the block when it first sets one of them; an item of an
// identical-files search usually never does.
struct sItemRare
{
    std::unique_ptr<sItemCompareTexts> compareTexts;
    std::unique_ptr<sItemLink> link;
    std::unique_ptr<WpdObjectRef> wpdSource;
    std::unique_ptr<sArchiveRef> archive;
    std::unique_ptr<sItemMetadata> metadata;
    std::unique_ptr<TItemSubHashes> subHashes;
    sItemFacts facts;
    // The size and write time of the row when they are not the content's.
    std::int64_t rowSize = 0;
    std::int64_t rowWriteTime = 0;
    // The row's level 3 (the sample), which only large files get.
    std::int64_t hash3 = 0;
    // The date of the date criteria when it is not the write time.
    std::int64_t criteriaDate = 0;
    // The file-type card when it is not the one of the name's extension
    // (its folder's items, a renamed item, a card set by hand).
    std::atomic<const ExtIdCard*> card{nullptr};
    // The item's pool when it is not its device pool's.
    TPoolContext* pool = nullptr;
};

// Items come from a pool of blocks of their size: a search holds one per
// file, and the general allocator would add 16 bytes to each.
class TScanItem : public TPoolAllocated<TScanItem>
{
public:
    // Builds the item of the pool's device pool from the find record (from a
    // private copy of it when copy is set) and loads its cache row.
    TScanItem(sFoundFile& found, TGroopPoolDevice* devicePool, TPoolContext* pool, bool copy);
    // Builds the item from a folder entry of the duplicate-folder search.
    TScanItem(TGroopPoolDevice* devicePool, TPoolContext* pool, const sFolderEntry& entry);
    ~TScanItem();
    TScanItem(const TScanItem&) = delete;
    TScanItem& operator=(const TScanItem&) = delete;

    // Names and paths (POSIX: folder + "/" + name).
    QString GetItemPathFilename() const;
    void SetItemFilename(QString newName);
    QString GetSafeFileName() const;
    QString ToText(int form) const;
    QString GetKeyHex() const;
    std::uint64_t GetKey64() const { return row.keyLo; }
    QString GetArchivePath() const;
    QString GetPathInArchive() const;
    QString GetDisplayPath() const;
    // The lower-cased extension of the name, with its dot; empty without one.
    QString GetExtension() const;

    // Predicates and small operations.
    // Whether the file is there: a plain file (links followed), an archive
    // member in its archive's listing, a portable-device object with a size
    // (raises ExceptionEx when its device cannot be opened).
    bool FileExists() const;
    bool IsLink() const { return Link() != nullptr; }
    void SetLinkTarget(const QString& targetPath);
    bool IsSystem() const;
    sItemDisplay* CreateDisplay(bool compare);
    // The display state CreateDisplay gives the item, made apart from it
    // (by a thread that leaves the item's own to the main thread).
    std::unique_ptr<sItemDisplay> MakeDisplay(bool compare) const;
    // The percentage of the file's content a same-content comparison reads,
    // by its size and extension and its pool's coverage settings (100
    // without a pool): what CreateDisplay gives a display that compares.
    std::int32_t ComparePercent() const;

    // The cache row.
    void FindRow();
    void LoadRow(bool retry);
    bool EraseRowFilesAndDependencies();
    bool InsertRow(bool rowLock, bool reload);
    void WriteRow();
    void SetState(std::int8_t state);
    // The row taken for the calling thread (waiting while another owns it) and
    // given back; false without a row.
    bool LockOwnRow();
    bool UnlockOwnRow();
    // The row taken for reading the media facts: locked for the calling
    // thread and reloaded, or inserted locked (found, waited for and
    // reloaded when another thread inserted it first). False, nothing
    // taken, when an item with a row knows its facts already.
    bool TakeRowForFacts();
    // Gives the row back after a failed reading and sets the row state 2;
    // its own failures are swallowed (the reading's is the one reported).
    void GiveRowBackFailed();
    // Writes the audio facts of the item (duration, audible duration, rate,
    // channels, bit rate, codec, then the facts-known flag) into its row
    // under the table's exclusive lock; nothing without a row.
    void WriteAudioFacts();
    // Writes the fingerprinting's facts the same way: the audio facts, the
    // facts-known flag, then the sub-hash count.
    void WriteAudioHashFacts();
    // Writes the image facts (bit depth, width, height, orientation, then
    // the facts-known flag) the same way.
    void WriteImageFacts();
    // Writes the image hashing's facts of the item (depth, width, height,
    // orientation, the facts-known flag, the sub-hash count, codec) into its
    // row under the table's exclusive lock; nothing without a row.
    void WriteImageHashFacts();
    // Writes the video facts (duration, frame rate, codec, orientation,
    // width, height, then the facts-known flag) the same way.
    void WriteVideoFacts();
    // Writes the video hashing's facts (duration, frame rate, bit rate,
    // width, height, codec, audio channels, orientation, the facts-known
    // flag, the frame-hash count) the same way.
    void WriteVideoHashFacts();
    void SetWinThumbnailFailed(std::int8_t flag);
    RowId FindSameContentRow();
    void CopyCacheFromRow(RowId position);
    void EraseDependentRows();
    bool IsWorkable() const;
    bool HasContentHash(int level) const;
    // Whether the file's last-write time is still KnownWriteTime (the size
    // is not compared): for an archive member, its entry in the archive's
    // listing (one without a time is unchanged); false when the time cannot
    // be read.
    bool IsUnmodified() const;
    // The write time the file had when the search last read it: its row's,
    // or, while the item has no row (a search that compares no content
    // makes none), the one the search found.
    std::int64_t KnownWriteTime() const;
    // What a look on the disk needs of the item, on the item's own thread.
    sFileLook FileLook() const;
    // FileExists and IsUnmodified of a look, on any thread: an archive
    // member is looked for in the listings, which list each archive once.
    static bool FileExists(const sFileLook& look, TZipListings& listings);
    static bool IsUnmodified(const sFileLook& look, TZipListings& listings);

    // Pair tests on the search's criteria (true: the pair passes). They read
    // the items and the criteria of the search that owns A, and change
    // nothing.
    static bool TestPropertiesCriteria(const TScanItem* a, const TScanItem* b);
    // A key that two items share whenever they may pass the pair test of
    // the search's exact criteria: the content size when content is
    // compared, the texts of the criteria without tolerance.
    // Different keys: the pair fails; equal keys decide nothing.
    static std::uint64_t ExactCriteriaKey(const TScanItem* item);
    static bool TestImageInfo(const TScanItem* a, const TScanItem* b);
    static bool TestVideoInfo(const TScanItem* a, const TScanItem* b);
    static bool TestAudioInfo(const TScanItem* a, const TScanItem* b);
    // The test of A's media kind; other kinds pass.
    static bool TestMediaInfo(const TScanItem* a, const TScanItem* b);
    static bool TestMetadataCriteria(const TScanItem* a, const TScanItem* b);
    // Same size, same media facts where both rows hold them, then the same
    // content at the compare percentage. Reading failures give false (logged).
    static bool IsSameContent(TScanItem* a, TScanItem* b, int percent);
    // The stored bitrate, or one estimated from size and duration.
    std::uint32_t GetBitrate() const;
    // The percentage of similarity with the master, by the kind of the
    // item's pool: images 0 to 100 (the Hamming distances of sub-hash 0, 1
    // and of 3 with 4 go to the outputs given), audio and video at least 1;
    // -1 for other kinds, -2 when an image or audio item has no sub-hashes.
    std::int32_t GetDegreeOfSimilarity(const TScanItem* master, std::int32_t* distance0 = nullptr,
                                       std::int32_t* distance1 = nullptr, std::int32_t* distance34 = nullptr) const;
    // The final tests of the image and audio pools; a pair the search's
    // list names as never similar fails both. Image: the hashes compared, or
    // a turned or mirrored variant of the item with the smaller key within
    // VariantMax bits of the larger one's DCT hash (rotSym), or the DCT
    // hashes nearly each other's negative (negative). Audio: at most
    // maxFailedSegments of the 8 windows without a pair of words within
    // maxWordDistance bits.
    static bool IsSimilarImage(const TScanItem* a, const TScanItem* b, const sImageTestLimits& limits, bool rotSym,
                               bool negative, std::int32_t level);
    static bool IsSimilarAudio(const TScanItem* a, const TScanItem* b, std::int32_t maxWordDistance,
                               std::int32_t maxFailedSegments);
    // The pool's sort key: the sign of A against B, and equality.
    static int CompareSortKey(const TScanItem* a, const TScanItem* b);
    static bool SameSortKey(const TScanItem* a, const TScanItem* b);
    // The search's item order (0 none, +-1 to +-17).
    static std::int64_t CompareByOrder(const TScanItem* a, const TScanItem* b, std::int32_t order);
    // Both items are one file reached by two paths (same device and inode;
    // a link counts as its target).
    static bool IsSameFile(const TScanItem* a, const TScanItem* b);
    // The kind of the item's pool (0 identical files, 1 image, 2 video, 3
    // audio); 0 without a pool.
    std::int32_t PoolKind() const;

    // The program's thumbnail cache: a "Thumbnail.jpg" per file in the
    // folder of its media kind ("Image", "Video", "Audio") named from its
    // key: K2 (the key's first two hexadecimal digits), then K16 (its
    // digits 2 to 17).
    QString GetThumbnailFolder(const QString& keyHex) const;
    QString GetThumbnailPath() const;
    // The folder of the item's video stripe pictures ("Stripe" in its
    // thumbnail folder), which the video decoder fills.
    QString GetStripePath() const;
    QString GetStripePathForKey(const QString& keyHex) const;
    // Whether the item's "Thumbnail.jpg" exists (links followed).
    bool HasCachedThumbnail() const;
    // Whether the item's thumbnail goes into the program's cache: the
    // setting of its media kind says always (3), or only on a removable or
    // remote device (2) and the item's device is one.
    bool UsesThumbnailCache() const;
    // The thumbnail of such an item is made on the grid's extraction thread.
    bool ThumbnailInBackground() const { return UsesThumbnailCache(); }
    // The path whose content is analysed: a link's target, else
    // CacheFile4Analysis with copying (without, the copy's path as it
    // stands: for the window's thread, which never extracts).
    QString GetAnalysisPath(bool copy = true);
    // Makes sure the item's media facts are known, by the kind of its pool,
    // with the calling thread's decoder and audio reader. Files compared as
    // files have none to read.
    void RetrieveInfo(TAVcodec* decoder, TAudioInfoData* audioInfo, std::int32_t flag);

    // --- Sub-hashes and metadata (by the kind of the item's pool) ---------------

    // The empty holder of the pool's kind when the item has none (files
    // compared as files have none).
    void CreateSubHash();
    // The image array of count entries, or the 24 audio words, when the
    // holder's slot is empty; the content is undefined until filled.
    void AllocSubHashArray(std::int32_t count);
    // Creates the holder and loads it from the kind's table by the row's file
    // id: images count entries, audio 24 words, video the row's
    // subHashCount frames. The number loaded; 0 when the holder already held
    // data; -1 when an image or audio file has too few rows (logged).
    std::int32_t LoadSubHashes(std::int32_t count);
    // Writes the holder under the row's file id: a full image array (10) or
    // the 24 audio words, else nothing; every frame of a video.
    void SaveSubHashes();
    void FreeSubHashes();
    // Keeps the first 5 image sub-hashes.
    static void ShrinkImageSubHash(TItemSubHashes* holder);
    // The sum of flag byte A over the entries of frame map 0 or 1.
    static std::int32_t CountVideoFrameFlags(const TItemSubHashes* holder, std::int32_t map);
    // Builds the masked-hash indexes (hashes unique within their map), the
    // masked-hash set of both maps and the sampling plan of the duration
    // (by the decoders' settings of the search), each once.
    static void IndexVideoSubHashes(TItemSubHashes* holder, std::uint32_t indexMask, std::uint32_t setMask,
                                    std::int32_t durationMs, const sDecoderSettings& settings);
    // Gives the item its metadata record once: the defaults for an extension
    // outside the pool's metadata set, else its TM row, else the file's
    // media information, stored as its TM row. Fills compare texts 4 to 9
    // when the item keeps compare texts.
    void LoadMetadata();
    // Fills the record from the TM row of the file id; false without one.
    bool ReadMetadataRow(std::int32_t fileId, sItemMetadata& record);
    // Stores the record as a new TM row (a file id that has one keeps it)
    // and marks the item's TF row as having metadata.
    void WriteMetadataRow(const sItemMetadata* record);

    // The size and write time the row describes: the file's own, or for a
    // link its target's.
    std::int64_t ContentSize() const;
    std::int64_t ContentWriteTime() const;

    // The item's search and pool; null for an item made without a pool.
    // The pool is its device pool's, unless it was made with another.
    TScanContext* Scan() const;
    TPoolContext* Pool() const;
    // The extension cards of the item's search, which its media readers are
    // handed; null for an item of no search or a search without cards.
    const TIdCardsExt* ExtCards() const;

    // The file-type card of the item's extension in its search's catalogue
    // (null without one), or the card set for it. A renamed item keeps the
    // card it had.
    const ExtIdCard* Card() const;
    void SetCard(const ExtIdCard* card);
    // The date the date criteria compare (FILETIME): the write time, or the
    // creation or last-access time when the search asks for it.
    std::int64_t CriteriaDate() const;
    void SetCriteriaDate(std::int64_t date);
    // The row's level 3 (the sample); 0 while the item has none.
    std::int64_t Hash3() const;
    void SetHash3(std::int64_t hash);
    // Whether item A was made before item B. Creation numbers wrap around
    // after 2^32 items; the items of one search are fewer than 2^31 apart.
    static bool MadeBefore(const TScanItem* a, const TScanItem* b)
    {
        return std::int32_t(a->sequence - b->sequence) < 0;
    }

    // The rare records (null when the item has none). Several threads may
    // set different records of one item: the block is made once, never
    // replaced; each record is set as its own field would be.
    sItemCompareTexts* CompareTexts() const { return RareRecord(&sItemRare::compareTexts); }
    sItemLink* Link() const { return RareRecord(&sItemRare::link); }
    WpdObjectRef* WpdSource() const { return RareRecord(&sItemRare::wpdSource); }
    sArchiveRef* Archive() const { return RareRecord(&sItemRare::archive); }
    sItemMetadata* Metadata() const { return RareRecord(&sItemRare::metadata); }
    TItemSubHashes* SubHashes() const { return RareRecord(&sItemRare::subHashes); }
    void SetCompareTexts(std::unique_ptr<sItemCompareTexts> record)
    {
        SetRare(&sItemRare::compareTexts, std::move(record));
    }
    void SetLink(std::unique_ptr<sItemLink> record) { SetRare(&sItemRare::link, std::move(record)); }
    void SetWpdSource(std::unique_ptr<WpdObjectRef> record) { SetRare(&sItemRare::wpdSource, std::move(record)); }
    void SetArchive(std::unique_ptr<sArchiveRef> record) { SetRare(&sItemRare::archive, std::move(record)); }
    void SetMetadata(std::unique_ptr<sItemMetadata> record) { SetRare(&sItemRare::metadata, std::move(record)); }
    void SetSubHashes(std::unique_ptr<TItemSubHashes> record) { SetRare(&sItemRare::subHashes, std::move(record)); }
    // The media facts of the row (zeros when the item has none), and the
    // same to change them (the block of rare records made when missing).
    const sItemFacts& Facts() const;
    sItemFacts& EditFacts() { return RareBlock().facts; }

    // The size and write time the row describes: those of the file when the
    // row was inserted or last reset; both 0 before a row was loaded.
    std::int64_t RowSize() const
    {
        // Most rows describe the file itself, and most files have no rare
        // records (so are no link): the selection sums this for every file.
        if (row.times == 1 && rare_.load(std::memory_order_acquire) == nullptr)
            return std::int64_t(size);
        return RowSizeOfRecords();
    }
    std::int64_t RowWriteTime() const;
    void SetRowTimes(std::int64_t size, std::int64_t writeTime);

    // The whole TF row the item stands for: its own columns and its facts.
    sTFRow RowImage() const;
    // Takes the row's columns; the facts are kept only when the item has
    // some already or the row holds one.
    void SetRowImage(const sTFRow& image);

    // The file's identity on its device (unknown until read); its fields
    // share the item's small words.
    sFileIdentity Identity() const { return {inode_, device_, identityKnown_}; }
    void SetIdentity(const sFileIdentity& identity)
    {
        inode_ = identity.inode;
        device_ = identity.device;
        identityKnown_ = identity.known;
    }

    // Fields. A search holds one item per file: the small fields share
    // 8-byte words, and what the item can find again from its other fields
    // is kept in its block of rare records only when it differs.
    std::uint64_t size = 0;
    std::uint64_t writeTime = 0;
    TPooledText name;
    TPooledText folder;
    // The device pool that hands the item out, and whose pool is the item's;
    // the item reads whether its device is removable or remote.
    TGroopPoolDevice* devicePool = nullptr;
    std::unique_ptr<sItemDisplay> display;
    sItemRow row;
    RowId rowOffset = 0;
    // The creation order of items: a number given at construction, counted
    // modulo 2^32 (MadeBefore compares two).
    std::uint32_t sequence = 0;
    // The platform's attribute bits (FILE_ATTRIBUTE_*), which all fit 16 bits.
    std::uint16_t attributes = 0;
    std::uint16_t day = 0;
    std::uint8_t folderSet = 0;
    // The coverage percent of the level-3 content hash made in this run; 0
    // when none was (a level 3 read from the cache has an unknown percent).
    std::atomic<std::uint8_t> hash3Percent{0};

private:
    template <typename T>
    T* RareRecord(std::unique_ptr<T> sItemRare::*field) const
    {
        const sItemRare* block = rare_.load(std::memory_order_acquire);
        return block != nullptr ? (block->*field).get() : nullptr;
    }
    template <typename T>
    void SetRare(std::unique_ptr<T> sItemRare::*field, std::unique_ptr<T> record)
    {
        if (record == nullptr && rare_.load(std::memory_order_acquire) == nullptr)
            return;
        RareBlock().*field = std::move(record);
    }
    // The block of rare records, made on first use.
    sItemRare& RareBlock();

    // Builds a find record from the folder entry and continues as Init.
    void InitFromEntry(TGroopPoolDevice* devicePool, const sFolderEntry& entry);
    void Init(TGroopPoolDevice* devicePool, sFoundFile& found);
    // The search's cache database; null without one.
    TDBLiteDesc* Database() const;
    void SetNamesAndKey(const sFoundFile& found);
    void ComputeKey();
    // Sets the fields of the row, in the order given, under the table's
    // exclusive lock; nothing without a row.
    void WriteFactFields(std::initializer_list<std::pair<int, std::int64_t>> fields);
    // The row's address in the calling thread's view, found by position or
    // by key; stores the position when found by key.
    std::uint8_t* RowByPosition();
    bool SameHashAlgo(std::int8_t hashAlgo) const;
    // The portable device of the item's source, null when not connected.
    TWpdDevice* FindWpdDevice() const;
    // The listings of the item's own look: its search's archive objects.
    TZipListings OwnListings() const;
    // The sub-hashes of the other file id, loaded when the holder has none,
    // saved under the item's own file id.
    void CopySubHashesFrom(std::int32_t otherId);
    // The other file id's TM row as the item's record and row, when the item
    // had none (ownMeta 0, no record) and the other has one (otherMeta).
    void CopyMetadataFrom(std::int32_t otherId, bool ownMeta, bool otherMeta);
    // Copies the other key's thumbnail folder over the item's own.
    void CopyThumbnailFolder(const QString& otherKeyHex) const;

    // RowSize when the item has rare records or the row is not its own.
    std::int64_t RowSizeOfRecords() const;
    // Keeps the pool in the block of rare records when the device pool's is
    // another.
    void KeepPool(const TGroopPoolDevice* devicePool, TPoolContext* pool);
    // Which values the block of rare records holds for the item, beside the
    // creation number.
    enum : std::uint8_t { kOwnCriteriaDate = 1, kOwnCard = 2, kOwnPool = 4 };
    std::atomic<std::uint8_t> own_{0};
    bool identityKnown_ = false;
    std::uint32_t device_ = 0;
    std::uint64_t inode_ = 0;

    std::atomic<sItemRare*> rare_{nullptr};
};
static_assert(sizeof(TScanItem) == 128, "an item takes 128 bytes");
static_assert((FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY
               | FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_REPARSE_POINT)
                  <= 0xFFFF,
              "an item keeps the attribute bits in 16 bits");

// The orientation option of the image and video criteria on two items'
// dimensions and orientation tags (1 to 8): 0 same format, 1 portrait, 2
// landscape, 3 equal tags, 4 to 7 both tags 1, 8, 3, 6, 8 both upright, 9
// both turned, 10 both upright or both turned; other options never pass.
bool TestOrientation(std::uint32_t widthA, std::uint32_t heightA, std::int32_t tagA, std::uint32_t widthB,
                     std::uint32_t heightB, std::int32_t tagB, std::int32_t option);

// In a catch block of a reading of an item's media facts: gives the row back
// marked (GiveRowBackFailed) and throws an ExceptionEx on unchanged, a
// platform exception as an ExceptionEx of unit's "RetrieveInfo" with its
// message, anything else as "Exception..." (both level Error, no details).
[[noreturn]] void RethrowFactsFailure(TScanItem* item, const QString& unit);

// In a catch block: throws the exception being handled as the program's,
// an ExceptionEx unchanged, a platform exception as one of unit's function
// with its message, anything else with the message other (both level
// Error, no details).
[[noreturn]] void RethrowAsProgramException(const QString& unit, int line, const QString& function, const QString& other);

// A test seam: the sleep between the attempts on a busy row (milliseconds),
// which a test replaces to count the attempts without waiting.
extern std::function<void(int)> gScanItemSleep;

// The path to analyse the item's content: a plain file's own path; for a
// portable-device file "WPD/<hash of folder and object id>/<name>" and for an
// archive member ArchiveCopyFolder + "/<path inside the archive>" in the
// cache folder, a copy made or refreshed when copy is set and the item's
// copy state is 0 (a copy is kept when it has the item's size and, as its
// last-write time, the member's listed time; it is made only from the
// archive in the state its listing found, and copies of the archive's other
// states go). cancel stops a long copy (may be null). A failed device copy is logged and raises
// ExceptionEx ("WPD Copy to cache failed!"); a failed extraction is logged and
// the path returned all the same. Either failure sets the copy state 255
// and the row state 3. One copy of a destination is made at a time, under a
// temporary name renamed when whole. An archive member whose inner path is
// absolute or has an empty, "." or ".." part gets no copy (logged as a
// failed extraction). An extraction is bounded by the member's listed size
// (a member that writes more is a failed extraction); a copy gone since it
// was made (purged, or deleted to keep the cache within its cap) is made
// again. slotWaitMs (not negative) bounds the wait for an extraction slot,
// for a window; a cancel or the end of that wait leaves the item as it was,
// with no copy.
QString CacheFile4Analysis(TScanItem* item, bool copy, const std::atomic<bool>* cancel, int slotWaitMs = -1);

// The member's copy was read for its pool's run: no longer kept in the
// cache for it (ArchiveBatches.h). Nothing for another item.
void ArchiveCopyRead(TScanItem* item);

// Why the member's copy was refused for want of room: the cache's volume
// keeps too little free, its copies reached their cap, or the other
// processes' copies being made hold the volume's room. None for another
// item.
namespace eCopyRefusal {
enum : int {
    None = 0,
    Volume,
    Cap,
    Others,
};
}
int ArchiveCopyRefusal(const TScanItem* item);
// The member's copy could not be made as the archive tool knows no member
// by the name its listing gave (one it lists under another name): the
// member is left out for its name, and its path is none the archive holds.
// False for another item.
bool ArchiveCopyNameUnknown(const TScanItem* item);

// Whether the item's content is there to read: a plain file's, or the
// analysis copy CacheFile4Analysis made of a member or a device's file. A
// worker that asked for the copy and has none fails the item for this
// search: nothing of it is decoded.
bool HasAnalysisCopy(const TScanItem* item);

// The folder of the copies of an archive's members made from the archive
// in the state its stamp tells: "ZIP/<hash of the archive path>/<hash of the
// stamp>" in the cache folder.
QString ArchiveCopyFolder(const QString& cacheFolder, const QString& archivePath, const sFileStamp& stamp);
// The same in the cache folder of the search.
QString ArchiveCopyFolderOf(const TScanContext* scan, const QString& archivePath, const sFileStamp& stamp);

// Whether CacheFile4Analysis with copying would first copy or extract: a
// portable-device file not copied yet, an archive member not extracted yet
// or whose copy has gone. A look at the copy's file at most, so a window
// asks it before it hands the copying to a worker thread.
bool AnalysisCopyPending(TScanItem* item);

// 16 upper-case hexadecimal digits of the low half of the text's 128-bit
// hash (its UTF-16 bytes, as the item key is made), followed by 16 of the
// high half with full.
QString HashTextHex(const QString& text, bool full);

// Writes stripe picture n of a video item ("S" + n as 8 upper-case
// hexadecimal digits + ".jpg" in its stripe folder, which the decoder makes),
// turned by rotation. 0 done, 1 no bitmap.
int MakeVrxCacheVideoStripe(TScanItem* item, TBitmapEx* bitmap, std::int32_t n, std::int32_t rotation);

// Writes the item's "Thumbnail.jpg" (JPEG of quality 80) from the bitmap,
// shrunk to fit maxWidth x maxHeight when larger (maxWidth 0: as it is),
// then turned by rotation (90, 180, 270 or their negatives, clockwise), a
// transparent format's picture laid over a checkerboard; the bitmap itself
// is not changed. 0 done, 1 no bitmap; a failure to write throws ExceptionEx.
int MakeVrxCacheThumbnail(TScanItem* item, TBitmapEx* bitmap, std::int32_t rotation, std::int32_t maxWidth,
                          std::int32_t maxHeight);

// Hands the decoders the writer of the items' thumbnails, their log form and
// the path under which their content is read.
// Idempotent; before any decoder makes a thumbnail.
void InstallThumbnailWriters();
