#pragma once

// The program's own image metadata reader: orientation helpers, the record of
// one picture embedded in an image file, the metadata record of an image file
// with its typed tag maps, the names of TIFF and EXIF tags, the JPEG marker
// reader, the image file holder with its format dispatch, and the camera RAW
// containers (the Photoshop reader is in Psd.h). Every log entry and
// exception of these units names the source "MetadataImage".
//
// Thread-safety: the free functions may be called from any thread; a holder,
// a record, a picture and a marker reader belong to one thread at a time.
//
// Ownership: a record and its pictures point into the TIFF block handed to
// TExifData::AnalyseData, which must outlive every use of them; a consumer
// that keeps a picture loads it into a bitmap of its own.
//
// Bytes of a file: when the bytes come from a user's file (Source set), only
// the ranges asked for are read. Every reader asks for the bytes it reads,
// and a picture's data is read when it is loaded: read it through
// LoadToGraphic or LoadJpeg, not through its pointers.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

class TBitmapEx;
class TImageFile;

// ---- Orientation helpers ------------------------------------------------
// An EXIF orientation is 1 upright, 3 a half turn, 6 and 8 a quarter turn,
// 2, 4, 5 and 7 mirrored; an orientation counts by its low 8 bits only.
// Angles are degrees; 90, 180, 270 and -90 are the angles of a turn, every
// other angle (the unknown angle 0x7FFF among them) means none.

// True for the orientations 6 and 8.
bool IsOrientationRotated90(std::uint32_t orientation);
// True for 90, 270 and -90.
bool IsAngleRotated90(std::int32_t angle);
// 3 gives 180, 8 gives 90, 6 gives 270 (-90 in the signed form), any other 0.
std::int32_t OrientationToAngle(std::uint32_t orientation, bool signedForm);
// 90 gives 8, 180 gives 3, 270 and -90 give 6, any other angle 1.
std::uint8_t AngleToOrientation(std::int32_t angle);

// ---- Embedded pictures ----------------------------------------------------

// Statuses of a picture (SPicture::Status).
enum ePictureStatus : std::int32_t {
    ePicUndefined = 0, // nothing of a picture
    ePicUsable = 1,    // the program can load it
    ePicUnusable = 2,  // data in a form the program does not load, or data that failed its test
    ePicDataOnly = 3,  // dimensions or an orientation, but no picture data
};

// Kinds of picture the picture choices accept; any other value accepts none.
enum ePictureKind : std::int32_t {
    ePicKindAny = 0,
    ePicKindExplicit = 1, // orientation from the file
    ePicKindImplicit = 2, // orientation given by the consistency pass
};

// A width and a height in pixels: the size output of the picture operations.
struct SPictureSize
{
    std::int32_t Width = 0;
    std::int32_t Height = 0;
};

// A 12-byte TIFF directory entry held converted: tag, type and count in host
// order, the value field as a number in host order.
struct SIfdEntry
{
    std::uint16_t Tag = 0;
    std::uint16_t Type = 0;
    std::uint32_t Count = 0;
    std::uint32_t Value = 0;
};

// One picture embedded in an image file: a preview or thumbnail described by
// a TIFF directory, or a thumbnail box. Created with every field zero.
// Ownership: the data pointers point into the TIFF data (valid while the
// mapping or buffer it lies in lives) unless bOwnData is 1; an owned buffer
// is allocated with new std::uint8_t[].
struct SPicture
{
    std::uint8_t bOwnData = 0;
    std::uint32_t JpegOffset = 0; // from the first byte of the TIFF data; 0 none
    std::uint32_t JpegLength = 0;
    std::uint16_t BitsPerSample = 0;
    std::uint16_t SamplesPerPixel = 0;
    std::uint16_t Compression = 0;
    std::uint16_t Photometric = 0;
    std::uint16_t PlanarConfig = 0;
    std::uint16_t Orientation = 0; // 0 when none is given
    std::uint8_t bImplicitOrientation = 0;
    SIfdEntry StripOffsets;    // Tag 273 when present
    SIfdEntry StripByteCounts; // Tag 279 when present
    std::int32_t Status = ePicUndefined;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    const std::uint8_t* JpegData = nullptr; // where FF D8 must stand
    const std::uint8_t* RawData = nullptr;  // the raw pixel rows
    std::uint32_t DataLen = 0;
    TImageFile* Source = nullptr; // the file the data is read from when loaded; null: in memory

    // The one way a picture is released: ReleaseData, then the picture is
    // deleted. Null is ignored.
    static void Release(SPicture* picture);
    // DataLen becomes 0; JpegData and then RawData are freed when bOwnData is
    // 1, and set to null in every case.
    void ReleaseData();

    // Judges the picture once its directory is read, by Compression (0 with
    // both JPEG fields counts as 6): 0 data-only (Status 3 with a width and a
    // height or an orientation, else 0), 1 uncompressed RGB rows of 8 bits
    // per sample, 6 an old-style JPEG stream; any other value 2.
    // data and size are the TIFF block the offsets count from. Data that does
    // not lie wholly inside it is unusable (2). Two or more strips are joined
    // into one owned buffer (bOwnData 1); an allocation failure passes on.
    void Classify(const std::uint8_t* data, std::uint64_t size, bool littleEndian);
    // True when JpegData holds FF D8 FF and the marker walk over its DataLen
    // bytes finds a baseline or progressive frame header. The frame's size is
    // written to size, when asked, once the three bytes have passed (0 x 0
    // without a frame header). A walk that runs out is logged by the marker
    // reader and counts with what it found.
    bool CheckJpeg(SPictureSize* size) const;
    // Usable, with an orientation, and of the kind asked (ePicKind...).
    bool Qualifies(std::int32_t kind) const;
    // 8 gives 90, 6 gives 270, 3 gives 180, any other orientation 0.
    std::int32_t GetRotationAngle() const;
    // A JPEG stream is decoded into destination (LoadJpeg); raw rows are
    // loaded with TBitmapEx::LoadFromPixels at 8 x DataLen / (Width x Height)
    // bits per pixel, red and blue exchanged, and give 0 whatever bitmap
    // results (an empty one for bit counts other than 8, 24 and 32).
    // 0 loaded, 1 no data, 2 the JPEG stream was rejected or the data could
    // not be read from the file (logged); the destination is then unchanged.
    int LoadToGraphic(TBitmapEx& destination) const;
    // 0 decoded into destination; 1 no JPEG data; 2 rejected or not read,
    // destination unchanged.
    int LoadJpeg(TBitmapEx& destination) const;
};

// ---- The metadata record ----------------------------------------------------

// The rational value of the tag maps: the file's unsigned 32-bit numbers, so
// neither is negative; a denominator of 0 stays 0.
struct SRational
{
    std::int64_t Numerator = 0;
    std::int64_t Denominator = 0;
};

// GPS position pseudo-tags, computed from the GPS directory.
constexpr std::uint16_t kTagGpsLongitude = 0x5001; // TagReals, decimal degrees, negative west
constexpr std::uint16_t kTagGpsLatitude = 0x5002;  // TagReals, decimal degrees, negative south
constexpr std::uint16_t kTagGpsAltitude = 0x5003;  // TagIntegers, whole metres

// Tags that media information reads of the record.
constexpr std::uint16_t kTagModel = 272;              // text
constexpr std::uint16_t kTagOrientation = 274;        // integer
constexpr std::uint16_t kTagModifyDate = 306;         // text
constexpr std::uint16_t kTagRating = 0x4746;          // integer, stars
constexpr std::uint16_t kTagRatingPercent = 0x4749;   // integer, 1 to 99
constexpr std::uint16_t kTagExposureTime = 33434;     // rational
constexpr std::uint16_t kTagFNumber = 33437;          // rational
constexpr std::uint16_t kTagIsoSpeed = 34855;         // integer
constexpr std::uint16_t kTagDateTimeOriginal = 36867; // text
constexpr std::uint16_t kTagFocalLength = 37386;      // rational
constexpr std::uint16_t kTagCameraSerialNumber = 50735; // text
// Tags whose bytes the record only locates (TagBlocks).
constexpr std::uint16_t kTagXmp = 700;           // the XMP packet
constexpr std::uint16_t kTagIptc = 33723;        // IPTC records
constexpr std::uint16_t kTagXpKeywords = 0x9C9E; // UTF-16LE, ";" between keywords

// The metadata record of one image file: what the readers found in it, kept
// until the file is closed. Maps are keyed by the tag alone; a later write of
// a tag replaces the earlier one. The record owns its pictures, not the TIFF
// block TiffData points into.
class TExifData
{
public:
    TExifData() = default;
    // Releases every picture of Pictures; null entries are skipped.
    ~TExifData();

    TExifData(const TExifData&) = delete;
    TExifData& operator=(const TExifData&) = delete;

    // Lookups by the exact tag. found, when not null, is set to whether the
    // tag was present; an absent tag gives an empty text, 0, 0/0 or 0.0.
    QString GetTagText(std::uint16_t tag, bool* found = nullptr) const;
    std::int64_t GetTagInteger(std::uint16_t tag, bool* found = nullptr) const;
    SRational GetTagRational(std::uint16_t tag, bool* found = nullptr) const;
    float GetTagReal(std::uint16_t tag, bool* found = nullptr) const;

    // Make + ":" + Model exactly as stored, nothing trimmed: the list of
    // devices whose previews are not used holds it as a whole entry
    // (IsDeviceNameListed).
    QByteArray GetDeviceName() const;

    // Reads a TIFF block (a TIFF file, a JPEG's EXIF block, a RAW container's
    // block) into the record: the header with the magic the caller expects,
    // the chain of directories and the EXIF, GPS and sub-image directories
    // they point to, one picture per directory; then the consistency pass.
    // 0 when the whole chain was read; 1 when the block is not a TIFF block of
    // this magic (nothing logged) or the walk failed (logged). What was stored
    // before a failure stays; no consistency pass runs then. May run more than
    // once on one record: the maps and Pictures are added to.
    int AnalyseData(const std::uint8_t* data, std::uint64_t size, std::uint16_t magic, const QString& fileName);
    // The header and the chain without any handler; exceptions pass on.
    int AnalyseTiff(const std::uint8_t* data, std::uint64_t size, std::uint16_t magic);
    // Reads the directory at position (parentTag 0 for the chain, else the
    // pointer tag that led to it; orientation the picture's starting value;
    // index its place in the chain or its pointer's offsets) and returns its
    // entry count as read. More than 1,000 entries are skipped with a Warning.
    std::uint16_t ReadIFD(std::uint32_t position, std::uint16_t parentTag, std::uint16_t orientation,
                          std::uint32_t index);
    // Raises "Exif Out of data!" unless the length bytes at position lie in
    // the block; a read that ends exactly at its end is allowed.
    void CheckOutOfData(std::uint64_t position, std::uint64_t length) const;
    // Of the pictures that qualify for kind: the largest one wider than
    // minWidth and higher than minHeight with fewer than maxPixels pixels;
    // else the largest one not above the minimum in both directions; else the
    // largest one at or above maxPixels; null when none qualifies. Of equal
    // pixel counts the earlier picture. The record keeps the picture.
    SPicture* GetBestPicture(std::int32_t minWidth, std::int32_t minHeight, std::int32_t kind,
                             std::int32_t maxPixels) const;

    QString FileName; // for the texts of log entries and exceptions only
    std::map<std::uint16_t, QString> TagTexts;
    std::map<std::uint16_t, std::int64_t> TagIntegers;
    std::map<std::uint16_t, SRational> TagRationals;
    std::map<std::uint16_t, float> TagReals;
    const std::uint8_t* TiffData = nullptr; // the byte-order mark of the block being read
    std::uint64_t TiffSize = 0;
    std::uint8_t bLatitude = 0;
    std::uint8_t bLongitude = 0;
    std::uint8_t bAltitude = 0;
    char LatitudeRef = 0;
    float LatitudeDeg = 0.0f;
    float LatitudeMin = 0.0f;
    float LatitudeSec = 0.0f;
    char LongitudeRef = 0;
    float LongitudeDeg = 0.0f;
    float LongitudeMin = 0.0f;
    float LongitudeSec = 0.0f;
    std::uint32_t AltitudeRef = 0; // non-zero: below sea level
    std::int32_t Altitude = 0;     // whole metres, without the sign of AltitudeRef
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::uint32_t Orientation = 0;
    std::int32_t Aspect = -1; // 0 portrait, 1 landscape, 2 square, -1 not determined
    std::uint32_t BitsPerSample = 0;
    std::uint32_t SamplesPerPixel = 0;
    std::uint8_t bConsistent = 0;
    QByteArray Make;  // as stored: cut before the first zero byte, nothing trimmed
    QByteArray Model;
    std::uint8_t bLittleEndian = 0;
    // Where the values of kTagXmp, kTagIptc and kTagXpKeywords of the chain's
    // directories lie in the block: offset from TiffData and byte count,
    // checked against the block's size but not read. The first entry of a
    // tag counts.
    struct sTagBlock
    {
        std::uint64_t Offset = 0;
        std::uint64_t Size = 0;
    };
    std::map<std::uint16_t, sTagBlock> TagBlocks;
    std::vector<SPicture*> Pictures; // owned, in the order appended
    // The file TiffData lies in when its bytes are read as asked for; null
    // when the block is all in memory. Set before AnalyseData.
    TImageFile* Source = nullptr;

private:
    void ReadEntry(std::uint64_t entry, std::uint32_t position, std::uint16_t parentTag, SPicture& picture,
                   bool& secondary);
    void FollowPointer(std::uint32_t position, std::uint16_t tag, std::uint32_t count, const std::uint8_t* field,
                       std::uint16_t orientation);
    void ReadGpsEntry(std::uint16_t tag, const std::uint8_t* field);
    double ReadGpsCoordinate(std::uint64_t offset, float& degrees, float& minutes, float& seconds) const;
    // The bytes of a text at position: up to its first zero byte or count.
    std::uint64_t TextLength(std::uint64_t position, std::uint32_t count) const;
    bool MayReadIfd(std::uint32_t position);

    // The walk of one run: the directories read (a link or pointer to one of
    // them is not followed again), the offsets examined, the nesting depth.
    std::vector<std::uint32_t> ifdsRead_;
    std::uint32_t linksExamined_ = 0;
    std::uint32_t depth_ = 0;
};

// The consistency pass over the record's pictures, in list order: every
// picture with a width and a height must agree on one rotation (3, 6 or 8; 1
// agrees with any) and, as shown turned, on one aspect (GetOrientation). When
// they agree, the outputs asked for get the rotation (1 when none), the aspect
// (-1 when no picture has a size) and the largest picture's size as shown
// upright, pictures without an orientation and not square get one
// (bImplicitOrientation 1), and the result is true. False changes nothing.
bool CheckPictureConsistency(TExifData& data, std::uint32_t* orientation, std::int32_t* aspect,
                             SPictureSize* size);

// ---- Tag names ----------------------------------------------------------------

// The name of a TIFF or EXIF tag number, or "<TAG NOT FOUND>" (also for
// numbers outside 0 to 0xFFFF).
QString GetExifTagName(std::int32_t tag);

// ---- JPEG marker reader -----------------------------------------------------

// Walks the marker segments of a JPEG stream in memory from its start of
// image to its first start of scan, and keeps the frame facts and where the
// frame headers and the EXIF segment are. Reads in place and copies nothing;
// the positions point at a segment's FF and lie inside the stream. One
// reader serves one stream.
class TJpeg
{
public:
    // Stores the stream and runs ReadMarkers. An out-of-data failure is
    // logged as raised, another std::exception at level Error; both give 1.
    // What the walk had set before a failure stays set.
    int AnalyseData(const std::uint8_t* data, std::uint64_t size, const QString& fileName, bool readFrame);
    // 0 when a start of scan follows a walked segment; 1 when the stream does
    // not begin FF D8 or more than 1,001 segments precede the start of scan.
    // Raises the out-of-data ExceptionEx.
    int ReadMarkers(bool readFrame);
    // Raises ExceptionEx "Exif Out of data!" (Warning, details "Filename=" +
    // FileName, code -1) unless the count bytes at offset lie within the stream.
    void CheckOutOfData(std::uint64_t offset, std::uint64_t count) const;

    const std::uint8_t* Data = nullptr;
    std::uint64_t Size = 0;
    std::uint16_t Width = 0;
    std::uint16_t Height = 0;
    std::int32_t Precision = 0;
    std::int32_t Components = 0;
    QString FileName; // for messages only; may be empty
    const std::uint8_t* ExifSegment = nullptr; // the first APP1 with "Exif" 00 00; its TIFF block starts 10 bytes on
    const std::uint8_t* Sof0Segment = nullptr; // the last baseline frame header
    const std::uint8_t* Sof2Segment = nullptr; // the last progressive frame header
    // What follows the identifier in the first APP1 whose payload starts
    // "http://ns.adobe.com/xap/1.0/" 00 (an XMP packet) and in the first
    // APP13 whose payload starts "Photoshop 3.0" 00 (Photoshop resources);
    // null and 0 without one.
    const std::uint8_t* XmpPacket = nullptr;
    std::uint64_t XmpSize = 0;
    const std::uint8_t* PhotoshopResources = nullptr;
    std::uint64_t PhotoshopSize = 0;
    TImageFile* Source = nullptr; // the file Data lies in, read as the walk asks; null: in memory

private:
    // When the payload of the segment whose length field is length, at head,
    // begins with id and its zero byte: true, and data and size are what
    // follows them.
    bool PayloadAfter(std::uint64_t head, std::uint64_t length, const char* id, std::uint64_t idBytes,
                      const std::uint8_t*& data, std::uint64_t& size) const;
};

// ---- Image file holder ------------------------------------------------------

// The one object through which the program reads an image file's metadata
// with its own readers: Open, Analyse, ask, destroy; one holder per file,
// each of Open and Analyse called once. Analyse identifies the format from
// the file's first bytes and hands the file to the reader of that format
// (JPEG, TIFF, Photoshop, camera RAW), keeping the metadata record it filled
// and, for JPEG, the frame header's facts. A non-zero result of Open or
// Analyse ends this source of metadata for the caller; 0 without a record is
// no failure (nothing read here, or nothing in the file), and the questions
// then give their defaults.
//
// The file is read, never mapped: its first 64 KiB at Open, then the ranges
// the readers walk. The record and its pictures point into the holder's
// bytes and live as long as the holder.
class TExif
{
public:
    TExif();
    ~TExif();
    TExif(const TExif&) = delete;
    TExif& operator=(const TExif&) = delete;

    // Opens the file and reads its head. 0 opened; 1 when it cannot be
    // opened or read (logged: "CreateFile failed!", "CreateFileMapping
    // error" for an empty file).
    int Open(const QString& path);
    // 1 when nothing was opened (nothing logged); else AnalyseStep1 over the
    // file's bytes.
    int Analyse();
    // Identifies the bytes (without the trailer check), keeps FormatCode and
    // runs AnalyseFormat; an exception out of it is logged and gives 1. Over
    // View and ViewSize the bytes are read from the file as the readers ask;
    // any other bytes must all be in memory.
    int AnalyseStep1(const std::uint8_t* data, std::uint64_t size);
    // Dispatches by the low 16 bits of FormatCode: 0 analysed (with or
    // without a record), or the failing reader's 1.
    int AnalyseFormat(const std::uint8_t* data, std::uint64_t size);

    // The frame header's size for JPEG; else the record's; else 0 x 0.
    void GetDimensions(std::int32_t& width, std::int32_t& height) const;
    // The frame's precision x components for JPEG; else the record's bits
    // per sample x samples per pixel; else 32.
    std::int32_t GetBitsPerPixel() const;
    // The record's orientation when it has one; else 1.
    std::int32_t GetOrientation() const;
    // The record's Make ":" Model; empty without a record.
    QByteArray GetDeviceName() const;
    bool IsConsistent() const;
    // Of the usable pictures with an orientation and of the kind asked: the
    // one with the fewest pixels, the earliest of equal ones; null when none.
    SPicture* GetSmallestPicture(std::int32_t kind) const;
    // TExifData::GetBestPicture of the record; null without one.
    SPicture* GetBestPicture(std::int32_t minWidth, std::int32_t minHeight, std::int32_t kind,
                             std::int32_t maxPixels) const;

    // The file the holder's bytes are read from, when data and size are its
    // bytes; null for bytes held in memory.
    TImageFile* SourceOf(const std::uint8_t* data, std::uint64_t size) const;

    QString FileName;                       // for the details of log entries
    std::unique_ptr<TImageFile> MappedFile; // made by Open; read, never mapped
    const std::uint8_t* View = nullptr;     // the file's byte 0; null until opened
    std::uint64_t ViewSize = 0;             // the file's size
    std::uint32_t FormatCode = 0;           // format code, RAW subtype in bits 16 to 23
    std::int32_t Width = 0;                 // from a JPEG's frame header
    std::int32_t Height = 0;
    std::int32_t BitsPerPixel = 0;
    std::unique_ptr<TExifData> ExifData; // what a reader found; null when none
    // A JPEG's XMP packet and Photoshop resources (TJpeg's), in the file's
    // bytes; null and 0 when it has none.
    const std::uint8_t* XmpPacket = nullptr;
    std::uint64_t XmpSize = 0;
    const std::uint8_t* PhotoshopResources = nullptr;
    std::uint64_t PhotoshopSize = 0;

private:
    int AnalyseJpeg(const std::uint8_t* data, std::uint64_t size, TImageFile* source);
    // A record made for the reader and kept in ExifData.
    TExifData& NewRecord(TImageFile* source);
    // After the file's bytes moved to a wider window.
    void TakeView(TImageFile* source, const std::uint8_t*& data, std::uint64_t& size);

    friend int AnalyseRawContainer(TExif& holder, const std::uint8_t* bytes, std::uint64_t size);
};

// Whether the device name (GetDeviceName: make ":" model) is an entry of
// the list, each entry followed by "|" ("Panasonic:DMC-FX12|"): a whole
// entry only, never a part of one; a name without make and model (empty, or
// ":" alone) is never listed, and a last entry without its "|" is no entry.
bool IsDeviceNameListed(const QByteArray& deviceName, const QByteArray& list);

// The rotation of the file's EXIF orientation: 6 gives 270, 8 gives 90, 3
// gives 180, anything else 0; 0 also when the file cannot be read or
// analysed. Never throws.
std::int32_t GetExifRotationAngle(const QString& path);

// ---- Keywords -------------------------------------------------------------------

// The keywords of the picture the holder analysed, in the file's order: the
// XMP packet's dc:subject; when it gives none, the IPTC Keywords (of a
// JPEG's Photoshop resources or of a TIFF tag); when they give none, the EXIF
// XPKeywords. Each keyword trimmed, empty ones left out. A block that is
// damaged, or larger than a picture's metadata can be, gives none. Never
// throws; a block the file cannot give is logged.
QStringList GetImageKeywords(const TExif& holder);
// The readers of the three blocks, over bytes in memory.
QStringList XmpSubjects(QByteArrayView packet);
// IPTC records (tag 1C, record, dataset, length); Keywords are 2:25, in
// UTF-8 when 1:90 says so or when they are valid UTF-8, else in the
// program's ANSI code page.
QStringList IptcKeywords(QByteArrayView records);
// The IPTC records of Photoshop resources ("8BIM" blocks, resource 0x0404).
QByteArrayView PhotoshopIptc(QByteArrayView resources);
QStringList XpKeywords(QByteArrayView utf16);

// ---- Camera RAW containers ---------------------------------------------------

// Whether the own reader may read a file of this card's format code (low 16
// bits) and extension (with its dot, compared exactly: lower-case it first):
// 3 JPEG, TIFF, Photoshop and the RAW extensions read here, 1 ".mrw" and
// ".dcr", 0 any other.
std::int32_t GetExifSupportLevel(std::int32_t formatCode, const QString& extension);

// The camera RAW case of the holder's dispatch, by the RAW subtype in bits 16
// to 23 of its FormatCode: finds the TIFF block in the container and reads it
// into a new record in holder.ExifData (for CR3 also the thumbnail box). 0
// read, or nothing found (no record); 1 the TIFF reader failed (the record
// stays). Exceptions pass on to the holder's guard.
int AnalyseRawContainer(TExif& holder, const std::uint8_t* bytes, std::uint64_t size);

// Appends the JPEG of a CR3 thumbnail box to the record's pictures when the
// marker walk over its length bytes succeeds: its frame size, the data in
// place (not owned), Status and Orientation left 0. Null when the walk fails.
SPicture* AddCr3Thumbnail(TExifData& record, const std::uint8_t* jpeg, std::uint32_t length);
