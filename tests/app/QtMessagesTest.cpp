// Qt's messages and its modules' (their categories) in the program's log, at
// their level; standard error keeps the program's own lines in an
// unattended run.

#include "app/QtMessages.h"

#include <optional>

#include <gtest/gtest.h>

#include <QLoggingCategory>

#include "app/MsgDlg.h"
#include "common/RecordingLogSink.h"
#include "common/StandardErrorCapture.h"
#include "platform/LogLevels.h"

namespace {

Q_LOGGING_CATEGORY(lcSound, "qt.multimedia.sound")

TEST(QtMessages, InTheLogAtTheirLevelAndOffStandardErrorWhenUnattended)
{
    InstallQtMessageLog();
    for (const bool unattended : {true, false}) {
        SCOPED_TRACE(unattended);
        LogQtMessageRepeats(); // the same texts again are not repeats
        std::optional<testutil::TRecordingLogSink> sink(std::in_place);
        SetMsgDlgUnattended(unattended);
        testutil::TStandardErrorCapture errors;
        qCWarning(lcSound) << "no sound device";
        qCritical("a critical message");
        qInfo("an information");
        const QString written = errors.Text();
        SetMsgDlgUnattended(false);
        const std::vector<testutil::sLogged> entries = sink->Entries();
        sink.reset();

        ASSERT_EQ(entries.size(), 3u);
        EXPECT_EQ(entries[0].function, QStringLiteral("qt.multimedia.sound"));
        EXPECT_EQ(entries[0].description, QStringLiteral("no sound device"));
        EXPECT_EQ(entries[0].level, eLogLevel::Warning);
        EXPECT_EQ(entries[1].function, QStringLiteral("default"));
        EXPECT_EQ(entries[1].level, eLogLevel::Error);
        EXPECT_EQ(entries[2].level, eLogLevel::Info);
        // An attended run hands them to Qt's own handler as well.
        EXPECT_EQ(written.contains(QStringLiteral("no sound device")), !unattended) << written.toStdString();
        EXPECT_EQ(written.contains(QStringLiteral("a critical message")), !unattended) << written.toStdString();
    }
}

// A warning that comes with every text laid out, interleaved with another:
// each is logged and written once, and its count is logged when asked.
TEST(QtMessages, ARepeatIsCountedAndLoggedOnce)
{
    InstallQtMessageLog();
    LogQtMessageRepeats();
    const QString scriptN = QStringLiteral("OpenType support missing for \"DejaVu Sans\", script 11");
    const QString scriptM = QStringLiteral("OpenType support missing for \"DejaVu Sans\", script 12");
    std::vector<testutil::sLogged> entries;
    std::vector<testutil::sLogged> summaries;
    QString written;
    {
        testutil::TRecordingLogSink sink;
        testutil::TStandardErrorCapture errors;
        for (int i = 0; i < 200; ++i)
            qWarning("OpenType support missing for \"DejaVu Sans\", script %d", i % 4 == 3 ? 12 : 11);
        qCWarning(lcSound) << qPrintable(scriptN); // another category: another message
        qCritical("%s", qPrintable(scriptN));      // another level too
        written = errors.Text();
        entries = sink.Entries();
        LogQtMessageRepeats();
        LogQtMessageRepeats(); // counted once
        const std::vector<testutil::sLogged> all = sink.Entries();
        summaries.assign(all.begin() + std::ptrdiff_t(entries.size()), all.end());
        // Counting starts afresh after the summary.
        qWarning("%s", qPrintable(scriptN));
        EXPECT_EQ(sink.Entries().size(), all.size() + 1);
    }

    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].description, scriptN);
    EXPECT_EQ(entries[1].description, scriptM);
    EXPECT_EQ(entries[2].function, QStringLiteral("qt.multimedia.sound"));
    EXPECT_EQ(entries[3].level, eLogLevel::Error);
    EXPECT_EQ(written.count(scriptN), 3) << written.toStdString();
    EXPECT_EQ(written.count(scriptM), 1) << written.toStdString();
    ASSERT_EQ(summaries.size(), 2u);
    EXPECT_EQ(summaries[0].description, scriptN);
    EXPECT_EQ(summaries[0].level, eLogLevel::Warning);
    EXPECT_TRUE(summaries[0].details.startsWith(QStringLiteral("Repeats after its first entry: 149"))) << summaries[0].details.toStdString();
    EXPECT_EQ(summaries[1].description, scriptM);
    EXPECT_TRUE(summaries[1].details.startsWith(QStringLiteral("Repeats after its first entry: 49"))) << summaries[1].details.toStdString();
}

// The texts counted are bounded: beyond them a text is logged each time.
TEST(QtMessages, BeyondTheCountedTextsEachIsLogged)
{
    InstallQtMessageLog();
    LogQtMessageRepeats();
    SetMsgDlgUnattended(true);
    std::vector<testutil::sLogged> entries;
    {
        testutil::TRecordingLogSink sink;
        for (int i = 0; i < 1024; ++i)
            qWarning("text %d", i);
        qWarning("text 5");
        qWarning("one text too many");
        qWarning("one text too many");
        entries = sink.Entries();
        LogQtMessageRepeats();
    }
    SetMsgDlgUnattended(false);
    ASSERT_EQ(entries.size(), 1026u);
    EXPECT_EQ(entries[1024].description, QStringLiteral("one text too many"));
    EXPECT_EQ(entries[1025].description, QStringLiteral("one text too many"));
}

TEST(QtMessages, TheOnesBeforeTheLogWaitForIt)
{
    InstallQtMessageLog();
    SetMsgDlgUnattended(true);
    testutil::TStandardErrorCapture errors;
    qWarning("before the log");
    std::vector<testutil::sLogged> entries;
    {
        testutil::TRecordingLogSink sink;
        EXPECT_TRUE(sink.Entries().empty());
        LogKeptQtMessages();
        LogKeptQtMessages(); // once
        entries = sink.Entries();
    }
    SetMsgDlgUnattended(false);
    EXPECT_TRUE(errors.Text().isEmpty());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].description, QStringLiteral("before the log"));
    EXPECT_EQ(entries[0].level, eLogLevel::Warning);
}

} // namespace
