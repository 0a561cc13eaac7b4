#include "media/MetadataImageFile.h"

#include <algorithm>

#include "media/MetadataImageInternal.h"
#include "platform/ExceptionEx.h"
#include "platform/FileAccess.h"
#include "platform/LogLevels.h"

namespace {

// The first window: the largest buffer a closed file hands on to the next
// one of its thread, so a walk over many files allocates nothing per file.
constexpr std::int32_t kFirstWindowGranules = 64;
// Read first: the whole of most JPEG metadata.
constexpr std::uint64_t kHeadBytes = 64 * 1024;
// Reads are rounded out to these blocks: a directory walk asks for a few
// bytes at a time, mostly close together.
constexpr std::uint64_t kBlockBytes = 16 * 1024;

} // namespace

TImageFile::TImageFile() = default;

TImageFile::~TImageFile() = default;

void TImageFile::Open(const QString& path)
{
    Close();
    path_ = path;
    OpenWindow(kFirstWindowGranules);
}

void TImageFile::OpenWindow(std::int32_t granules)
{
    base_ = nullptr;
    read_.clear();
    failure_.reset();
    file_.Open(path_, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, PAGE_READONLY, FILE_MAP_READ, 0, granules);
    // A user's file: its windows are read, not mapped.
    file_.UseReadWindows(true);
    size_ = file_.MappedSize();
    window_ = std::min(size_, file_.WindowSize());
}

void TImageFile::ReadHead()
{
    ReadFirst(kHeadBytes);
}

void TImageFile::ReadFirst(std::uint64_t bytes)
{
    const std::uint64_t head = std::min(window_, bytes);
    const sMappedView view = file_.Map(0, head);
    if (view.data == nullptr || view.size != head)
        throw ExceptionEx(metadataimage::kImageUnit, __LINE__, QStringLiteral("ReadHead"),
                          QStringLiteral("MapViewOfFile failed!!"), eLogLevel::Error, path_, -1);
    base_ = view.data;
    read_.reserve(16);
    read_.emplace_back(0, head);
}

void TImageFile::Close()
{
    file_.Close();
    base_ = nullptr;
    size_ = 0;
    window_ = 0;
    read_.clear();
    failure_.reset();
}

void TImageFile::Need(const std::uint8_t* p, std::uint64_t count)
{
    // Without bytes every offset is out of range.
    Need(base_ == nullptr ? ~std::uint64_t(0) : static_cast<std::uint64_t>(p - base_), count);
}

void TImageFile::Need(std::uint64_t offset, std::uint64_t count)
{
    if (count == 0)
        return;
    if (failure_)
        throw *failure_;
    if (base_ == nullptr || !metadataimage::InBlock(size_, offset, count))
        throw ExceptionEx(metadataimage::kImageUnit, __LINE__, QStringLiteral("Need"),
                          QStringLiteral("Exif Out of data!"), eLogLevel::Warning,
                          metadataimage::FileDetails(path_), -1);
    if (offset + count > window_)
        throw sWiderWindowNeeded();
    const std::uint64_t from = offset / kBlockBytes * kBlockBytes;
    const std::uint64_t to = std::min(window_, (offset + count + kBlockBytes - 1) / kBlockBytes * kBlockBytes);
    // Read the gaps between the ranges read before, then keep [from, to) as
    // read, merged with the ranges it touches.
    std::uint64_t at = from;
    for (const auto& range : read_) {
        if (range.second <= at)
            continue;
        if (range.first >= to)
            break;
        if (range.first > at)
            Read(at, range.first);
        at = std::max(at, range.second);
        if (at >= to)
            break;
    }
    if (at < to)
        Read(at, to);

    auto first = std::lower_bound(read_.begin(), read_.end(), from,
                                  [](const auto& range, std::uint64_t value) { return range.second < value; });
    auto last = first;
    std::uint64_t merged0 = from;
    std::uint64_t merged1 = to;
    while (last != read_.end() && last->first <= to) {
        merged0 = std::min(merged0, last->first);
        merged1 = std::max(merged1, last->second);
        ++last;
    }
    first = read_.erase(first, last);
    read_.emplace(first, merged0, merged1);
}

void TImageFile::Read(std::uint64_t from, std::uint64_t to)
{
    sMappedView view;
    try {
        view = file_.Map(from, to - from);
    } catch (const ExceptionEx& e) {
        // The file is closed now; later requests fail alike without it.
        failure_ = e;
        throw;
    }
    // One window from byte 0: the bytes land where Base() says.
    if (view.data != base_ + from || view.size != to - from)
        throw ExceptionEx(metadataimage::kImageUnit, __LINE__, QStringLiteral("Need"),
                          QStringLiteral("MapViewOfFile failed!!"), eLogLevel::Error, path_, -1);
}

void TImageFile::Reach(std::uint64_t end)
{
    if (base_ == nullptr || std::min(end, size_) <= window_)
        return;
    file_.Close();
    OpenWindow(0);
    // The head was read and looked at before: only the first block again.
    ReadFirst(kBlockBytes);
}
