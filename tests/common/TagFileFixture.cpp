#include "common/TagFileFixture.h"

#include <cstdlib>

#include <QFile>

#include "common/TestUtil.h"
#include "media/IdCards.h"
#include "media/MetadataAudio.h"

namespace testutil {

namespace {
TIdCardsExt* gOwnedCards = nullptr;
} // namespace

void TagFileTest::SetUpTestSuite()
{
    if (IdCardsExt == nullptr) {
        gOwnedCards = new TIdCardsExt();
        IdCardsExt = gOwnedCards;
    }
}

void TagFileTest::TearDownTestSuite()
{
    if (gOwnedCards != nullptr && IdCardsExt == gOwnedCards) {
        IdCardsExt = nullptr;
        delete gOwnedCards;
        gOwnedCards = nullptr;
    }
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
    if (reader.OpenFile(path) != 0)
        return -1;
    return reader.GetMetadata(mask, info);
}

int TagFileTest::Read(const QString& name, const QByteArray& bytes, std::int64_t mask, TMediaInfo& info)
{
    return ReadPath(Write(name, bytes), mask, info);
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
    for (const QString& entry : ReadLog(file.readAll(), false).entries) {
        if (ParseEntry(entry).file != QStringLiteral("Logs.cpp"))
            out.push_back(entry);
    }
    return out;
}

std::vector<sLogEntry> TagFileTest::LogEntries() const
{
    std::vector<sLogEntry> out;
    for (const QString& text : LogTexts())
        out.push_back(ParseEntry(text));
    return out;
}

QRgb PictureColour(const TMediaInfo& info)
{
    if (!info.Picture)
        return 0;
    const QImage image = info.Picture->ToImage();
    return image.isNull() ? 0 : image.pixel(0, 0) & 0xFFFFFF;
}

bool SameColour(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace testutil
