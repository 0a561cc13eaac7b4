#include "common/TagFileFixture.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include <sys/mman.h>
#include <unistd.h>

#include <QFile>

#include "common/TestUtil.h"
#include "media/IdCards.h"
#include "media/MetadataAudio.h"

namespace testutil {

namespace {
TIdCardsExt* gCards = nullptr;

// A tag reader whose one view is a copy of the bytes placed right before a
// page that cannot be read. Every Map of the readers lies inside that view.
class TGuardedTagReader : public TMetadataAudio
{
public:
    TGuardedTagReader(std::uint16_t formatCode, const QByteArray& bytes)
    {
        FileFormatCode = formatCode;
        const auto size = static_cast<std::uint64_t>(bytes.size());
        const std::int32_t granules =
            (formatCode & ~1u) == 0x4008 ? kTagWindowGranulesOgg : kTagWindowGranules;
        windowSize = std::uint64_t(granules) * kAllocationGranularity;
        if (size == 0)
            return; // an empty file cannot be opened
        if (size > windowSize)
            throw std::invalid_argument("the bytes must fit in one window");
        const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
        length_ = (size + page - 1) / page * page + page;
        void* base = mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED)
            throw std::bad_alloc();
        base_ = static_cast<std::uint8_t*>(base);
        if (mprotect(base_ + length_ - page, page, PROT_NONE) != 0)
            throw std::runtime_error("mprotect failed");
        std::uint8_t* data = base_ + length_ - page - size;
        std::memcpy(data, bytes.constData(), size);
        fileName = QStringLiteral("guarded-memory");
        fileSize = static_cast<std::int64_t>(size);
        mappedSize = size;
        viewBase = data;
        viewOffset = 0;
        viewSize = size;
        opened = true;
    }
    ~TGuardedTagReader()
    {
        viewBase = nullptr; // not a mapping of the file: nothing for the base to unmap
        if (base_ != nullptr)
            munmap(base_, length_);
    }
    TGuardedTagReader(const TGuardedTagReader&) = delete;
    TGuardedTagReader& operator=(const TGuardedTagReader&) = delete;

private:
    std::uint8_t* base_ = nullptr;
    std::uint64_t length_ = 0;
};

} // namespace

void TagFileTest::SetUpTestSuite()
{
    gCards = new TIdCardsExt(sDarkExtLists{});
}

void TagFileTest::TearDownTestSuite()
{
    delete gCards;
    gCards = nullptr;
}

const TIdCardsExt* TagFileTest::Cards()
{
    return gCards;
}

void TagFileTest::TearDown()
{
    if (logs_) {
        gLogs = nullptr;
        logs_.reset();
    }
}

QString TagFileTest::Write(const QString& name, const QByteArray& bytes)
{
    return WriteFile(dir, name, bytes);
}

int TagFileTest::ReadPath(const QString& path, std::int64_t mask, TMediaInfo& info)
{
    TMetadataAudio reader;
    if (reader.OpenFile(path, gCards) != 0)
        return -1;
    return reader.GetMetadata(mask, info);
}

int TagFileTest::Read(const QString& name, const QByteArray& bytes, std::int64_t mask, TMediaInfo& info)
{
    return ReadPath(Write(name, bytes), mask, info);
}

int TagFileTest::ReadGuarded(std::uint16_t formatCode, const QByteArray& bytes, std::int64_t mask, TMediaInfo& info)
{
    TGuardedTagReader reader(formatCode, bytes);
    return reader.GetMetadata(mask, info);
}

void TagFileTest::PoisonReadBuffer()
{
    constexpr qsizetype kPoisonSize = 256 * 1024;
    if (poisonPath_.isEmpty())
        poisonPath_ = Write(QStringLiteral("poison.bin"), QByteArray(kPoisonSize, '\xA5'));
    TMemoryMappedFile file;
    file.Open(poisonPath_, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, PAGE_READONLY, FILE_MAP_READ, 0,
              kTagWindowGranulesOgg);
    file.UseReadWindows(true);
    ASSERT_EQ(file.Map(0, 0).size, static_cast<std::uint64_t>(kPoisonSize));
}

void TagFileTest::StartLog()
{
    logs_ = std::make_unique<TLogs>(2, false, logDir_.path());
    gLogs = logs_.get();
}

std::vector<QString> TagFileTest::LogTexts() const
{
    std::vector<QString> out;
    if (!logs_)
        return out;
    QFile file(logs_->LogFileName());
    if (!file.open(QIODevice::ReadOnly))
        return out;
    for (const QString& entry : logread::ReadLog(file.readAll(), false).entries) {
        if (logread::ParseEntry(entry).file != QStringLiteral("Logs.cpp"))
            out.push_back(entry);
    }
    return out;
}

std::vector<logread::sLogEntry> TagFileTest::LogEntries() const
{
    std::vector<logread::sLogEntry> out;
    for (const QString& text : LogTexts())
        out.push_back(logread::ParseEntry(text));
    return out;
}

QRgb PictureColour(const TMediaInfo& info)
{
    if (!info.Picture)
        return 0;
    const QImage image = info.Picture->ToImage();
    return image.isNull() ? 0 : image.pixel(0, 0) & 0xFFFFFF;
}

QString TagFieldsText(const TMediaInfo& info)
{
    return QStringLiteral("title=%1 album=%2 artist=%3 genre=%4 comment=%5 track=%6 year=%7 found=%8 picture=%9")
        .arg(info.Title, info.Album, info.Artist, info.Genre, info.Comment)
        .arg(info.Track)
        .arg(info.Year)
        .arg(info.FoundMask, 0, 16)
        .arg(PictureColour(info), 0, 16);
}

bool SameColour(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace testutil
