#include "media/MetadataAudio.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <exception>

#include "media/IdCards.h"
#include "media/MetadataAudioInternal.h"
#include "platform/ExceptionEx.h"
#include "platform/FileAccess.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"

namespace metadataaudio {

bool TagTextToInt(const QString& text, std::int32_t& value)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == n)
        return false;
    std::int64_t v = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c - u'0');
        if (v > 2147483648LL)
            return false;
    }
    if (negative)
        v = -v;
    if (v > 2147483647LL)
        return false;
    value = static_cast<std::int32_t>(v);
    return true;
}

bool TagTrackToInt(const QString& text, std::int32_t& value)
{
    if (TagTextToInt(text, value))
        return true;
    const qsizetype slash = text.indexOf(u'/');
    std::int32_t track = 0;
    std::int32_t count = 0;
    if (slash < 0 || !TagTextToInt(text.left(slash), track))
        return false;
    const QString after = text.mid(slash + 1);
    if (!after.trimmed().isEmpty() && !TagTextToInt(after, count))
        return false;
    value = track;
    return true;
}

bool TagYearToInt(const QString& text, std::int32_t& value)
{
    if (TagTextToInt(text, value))
        return true;
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    if (text.size() - i < 5 || text[i + 4] != u'-')
        return false;
    std::int32_t year = 0;
    for (qsizetype k = i; k < i + 4; ++k) {
        const char16_t c = text[k].unicode();
        if (c < u'0' || c > u'9')
            return false;
        year = year * 10 + (c - u'0');
    }
    value = year;
    return true;
}

TFirstWindow::TFirstWindow(TMemoryMappedFile& file)
    : file_(file)
{
    size = std::min(file.WindowSize(), file.MappedSize());
    const sMappedView view = file.Map(0, kAllocationGranularity);
    base = view.data;
    ready_ = view.size;
}

void TFirstWindow::Fill(std::uint64_t end)
{
    const sMappedView view = file_.Map(0, std::min(end, size));
    assert(view.data == base || view.data == nullptr);
    ready_ = view.size;
}

bool LoadCoverPicture(std::unique_ptr<TBitmapEx>& picture, const std::uint8_t* bytes, std::uint64_t size)
{
    auto loaded = std::make_unique<TBitmapEx>();
    if (LoadImageFromMemory(*loaded, bytes, size, true) == 0)
        return false;
    picture = std::move(loaded);
    return true;
}

bool IsAcceptedPictureMime(const std::uint8_t* mime, std::size_t length)
{
    static const char* const kTypes[] = {"image/jpeg", "image/jpg", "image/png", "image/gif", "image/bmp"};
    for (const char* type : kTypes) {
        if (std::strlen(type) == length && std::memcmp(type, mime, length) == 0)
            return true;
    }
    return false;
}

} // namespace metadataaudio

TMetadataAudio::TMetadataAudio()
{
    TagKind = 0;
}

int TMetadataAudio::OpenFile(const QString& path, const TIdCardsExt* cards)
{
    try {
        FileFormatCode = cards != nullptr ? cards->GetFileFormat(path.toLower()) : 0;
        const std::int32_t granules =
            (FileFormatCode & ~1u) == ffOgg ? kTagWindowGranulesOgg : kTagWindowGranules;
        Close();
        opened = false;
        Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, PAGE_READONLY, FILE_MAP_READ, 0, granules);
        // A user's file: its windows are read, not mapped.
        UseReadWindows(true);
        return kTagDone;
    } catch (const ExceptionEx& e) {
        LogAdd(e);
    } catch (const std::exception& e) {
        LogAdd(metadataaudio::kTagUnit, __LINE__, QStringLiteral("OpenFile"), e, eLogLevel::Error,
               QString::fromUtf8(e.what()));
    }
    return kTagNotHandled;
}

int TMetadataAudio::GetMetadata(std::int64_t mask, TMediaInfo& info)
{
    if (!IsOpened())
        return kTagNotHandled;
    switch (FileFormatCode) {
    case ffMP3:
        return TMetadataId3::GetMetadata(mask, info);
    case ffFLAC:
        return TMetadataFlac::GetMetadata(mask, info);
    case ffOgg:
    case ffOpus:
        return TMetadataOgg::GetMetadata(mask, info);
    case ffAPE:
    case ffMPC:
    case ffWavPack:
        return TMetadataApe::GetMetadata(mask, info);
    default:
        return kTagNotHandled;
    }
}
