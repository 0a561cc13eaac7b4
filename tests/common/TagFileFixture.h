#pragma once

// A fixture for the audio tag readers: a temporary folder for the files a
// test builds, the extension cards the reader routes by, and a log that a
// test can start to check the entries the readers write.

#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QRgb>
#include <QString>
#include <QTemporaryDir>

#include "app/Logs.h"
#include "logread/LogReader.h"
#include "media/MediaInfo.h"

class TIdCardsExt;

namespace testutil {

class TagFileTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void TearDown() override;

    // The extension cards of the suite, which the readers are handed.
    static const TIdCardsExt* Cards();
    // Writes the file into the test's folder; its full path.
    QString Write(const QString& name, const QByteArray& bytes);
    // OpenFile with the suite's cards and GetMetadata on a new reader; -1
    // when OpenFile fails.
    int ReadPath(const QString& path, std::int64_t mask, TMediaInfo& info);
    int Read(const QString& name, const QByteArray& bytes, std::int64_t mask, TMediaInfo& info);
    // The reader of formatCode over bytes held in memory that end where an
    // unreadable page begins, standing for a file of that size held in one
    // window: a read past the last byte crashes the test in any build. (A
    // file's read window lies in a buffer larger than the file, and a mapped
    // file reads as zeros up to the end of its last page: no sanitizer sees
    // such a read.) bytes must fit in one window; empty bytes are a file that
    // is not open.
    static int ReadGuarded(std::uint16_t formatCode, const QByteArray& bytes, std::int64_t mask, TMediaInfo& info);
    // Leaves 0xA5 bytes in the first 256 KiB of the read buffer that the next
    // file opened on this thread takes over (a closed file hands its buffer
    // on): a reader that uses a byte of its window it never asked to be read
    // then sees these instead of the file's.
    void PoisonReadBuffer();

    // Starts a plain log (Warning and Error pass) in a folder of its own.
    void StartLog();
    // The entries written since StartLog, but the logger's own.
    std::vector<logread::sLogEntry> LogEntries() const;
    // The whole text of those entries, details included.
    std::vector<QString> LogTexts() const;

    QTemporaryDir dir;

private:
    QTemporaryDir logDir_;
    QString poisonPath_;
    std::unique_ptr<TLogs> logs_;
};

// Every tag field the readers write.
constexpr std::int64_t kAllTags = 0x4000 | 0x8000 | 0x10000 | 0x20000 | 0x40000 | 0x80000 | 0x8000000 | 0x80000000LL;
constexpr std::int64_t kTextTags = kAllTags & ~0x80000000LL;
constexpr std::int64_t kPictureOnly = 0x80000000LL;

// The colour of the top-left pixel of the record's picture; 0 without one.
QRgb PictureColour(const TMediaInfo& info);
// The tag fields of the record, found mask and picture colour included, as
// one text to compare.
QString TagFieldsText(const TMediaInfo& info);
// Channels within a tolerance, for JPEG.
bool SameColour(QRgb a, QRgb b, int tolerance = 24);

} // namespace testutil
