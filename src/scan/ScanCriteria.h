#pragma once

// The criteria of one search: what counts as a duplicate, with the flags and
// extension sets derived from them. The main window fills a record and calls
// CalculateConstants; the identification window and the search keep copies.
// After CalculateConstants a record never changes and is read without a lock.

#include <cstdint>
#include <memory>

#include <QString>

// Unit codes of the unit-bearing criteria.
enum eUnit : std::int32_t
{
    uPercent = 2,
    uPixel = 4,
    uAngle = 5,
    uMillimetre = 7,
    uMetre = 8,
    uKilometre = 9,
    uMillisecond = 10,
    uSecond = 11,
    uMinute = 12,
    uHour = 13,
    uBit = 14,
    uByte = 15,
    uKiloByte = 16,
    uMegaByte = 17,
};

// The display symbol of a unit code; empty for codes without one.
QString UnitSymbol(std::int32_t unit);

// A criterion with a unit; off when Value is -1.
struct sCriterionValue
{
    std::int32_t Value = 0;
    std::int32_t Unit = 0;
    std::int32_t BaseValue = 0;
    std::int32_t BaseUnit = 0;

    bool IsOn() const { return Value != -1; }
    // The symbol of Unit (asEntered) or of BaseUnit; withBlank puts one blank
    // before a symbol that is not empty.
    QString UnitText(bool withBlank, bool asEntered) const;
};

// The size criterion: the same with 64-bit values.
struct sCriterionValue64
{
    std::int64_t Value = 0;
    std::int32_t Unit = 0;
    std::int64_t BaseValue = 0;
    std::int32_t BaseUnit = 0;

    bool IsOn() const { return Value != -1; }
    QString UnitText(bool withBlank, bool asEntered) const;
};

// Media kinds, numbered as the pools.
namespace eMediaKind {
enum : std::int32_t { FileX = 0, Image = 1, Video = 2, Audio = 3 };
}

struct sCriteria
{
    sCriteria() = default;
    sCriteria(const sCriteria& other) { DeepCopy(other); }
    sCriteria& operator=(const sCriteria& other) { return Assign(other); }

    std::int32_t Mode = 0;
    bool bCompareContent = false;
    bool bCompareContentWithSameCRC2 = false;
    bool bRetrieveInfo = false;
    bool bRetrieveMetadata = false;
    bool bModeMediaInModeFileX = false;
    bool bModeFileX = false;
    bool bModeAny = false;
    bool bModeMediaSimilar = false;
    std::int32_t ContentMode = 0;
    std::int32_t ColumnMode = 0;
    bool bPropertiesCriteria = false;
    bool bCompareTexts = false;
    std::int32_t Sensibility = 0;
    std::int32_t FileName = 0;
    std::int32_t FileExt = 0;
    std::int32_t FilePath = 0;
    std::int32_t FileDay = 0;
    sCriterionValue FileDateTime;
    sCriterionValue64 FileSize;
    bool bSameContent = false;
    bool bImages = false;
    sCriterionValue ImageProportion;
    sCriterionValue ImageDimension;
    bool bImageRotSym = false;
    bool bImageNegative = false;
    std::int32_t ImageOrientation = 0;
    std::int32_t ImageMetadataDeviceName = 0;
    std::int32_t ImageMetadataDay = 0;
    sCriterionValue ImageMetadataDateTime;
    sCriterionValue ImageMetadataGPS;
    std::unique_ptr<QString> ImageMetadataExt;
    bool bVideos = false;
    sCriterionValue VideoProportion;
    sCriterionValue VideoDimension;
    std::int32_t VideoFPS = 0;
    std::int32_t VideoBitrate = 0;
    bool bVideoCodec = false;
    sCriterionValue VideoDuration;
    std::int32_t VideoOrientation = 0;
    std::unique_ptr<QString> VideoMetadataExt;
    bool bAudios = false;
    std::int32_t AudioSampleRate = 0;
    std::int32_t AudioBitrate = 0;
    sCriterionValue AudioDuration;
    bool bAudioCodec = false;
    std::int32_t AudioMetadataYear = 0;
    std::int32_t AudioMetadataTitle = 0;
    std::int32_t AudioMetadataAlbum = 0;
    std::int32_t AudioMetadataArtist = 0;
    std::int32_t AudioMetadataGenre = 0;
    std::int32_t AudioMetadataComment = 0;
    std::unique_ptr<QString> AudioMetadataExt;

    // Every criterion 0, every flag false, the texts null.
    void Clear();
    void DeepCopy(const sCriteria& source);
    sCriteria& Assign(const sCriteria& source)
    {
        DeepCopy(source);
        return *this;
    }
    void CopyFrom(const sCriteria& source) { DeepCopy(source); }

    // Fills the derived fields and the extension sets; returns Mode.
    std::int32_t CalculateConstants();
    void BuildMetadataExtensions();
    // Kind 1 image, 2 video, 3 audio set; null for other kinds or no set.
    const QString* GetMetadataExtensions(std::int32_t kind) const;
    // The sort key (0 to 22) by which a pool of that kind orders its items.
    std::int32_t GetSortKey(std::int32_t kind) const;
    bool HasToleranceCriteria(std::int32_t kind) const;
    bool IsPoolEnabled(std::int32_t kind) const;
    // The log text; the short form leaves out the derived flags.
    QString ToText(bool shortForm) const;
};
