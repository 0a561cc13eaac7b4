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

// A warning that comes with every text laid out, for several fonts and
// scripts: one kind, logged and written once, its count logged once when
// asked, as a tally. Another category, level or wording is another kind.
TEST(QtMessages, MessagesOfOneKindAreCountedAndLoggedOnce)
{
    InstallQtMessageLog();
    LogQtMessageRepeats();
    const QString first = QStringLiteral("OpenType support missing for \"DejaVu Sans\", script 11");
    std::vector<testutil::sLogged> entries;
    std::vector<testutil::sLogged> summaries;
    QString written;
    {
        testutil::TRecordingLogSink sink;
        testutil::TStandardErrorCapture errors;
        static const char* const fonts[] = {"DejaVu Sans", "Noto Sans Mono", "Liberation Serif"};
        for (int i = 0; i < 200; ++i)
            qWarning("OpenType support missing for \"%s\", script %d", fonts[i % 3], 11 + i % 7);
        qWarning("OpenType support missing for \"DejaVu Sans\" and more, script 11"); // another wording
        qCWarning(lcSound) << qPrintable(first); // another category: another kind
        qCritical("%s", qPrintable(first));      // another level too
        qWarning("a message without names");
        qWarning("a message without names");
        written = errors.Text();
        entries = sink.Entries();
        LogQtMessageRepeats();
        LogQtMessageRepeats(); // counted once
        const std::vector<testutil::sLogged> all = sink.Entries();
        summaries.assign(all.begin() + std::ptrdiff_t(entries.size()), all.end());
        // Counting starts afresh after the summary.
        qWarning("OpenType support missing for \"Noto Sans Mono\", script 3");
        EXPECT_EQ(sink.Entries().size(), all.size() + 1);
    }

    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].description, first);
    EXPECT_EQ(entries[0].level, eLogLevel::Warning);
    EXPECT_EQ(entries[1].description, QStringLiteral("OpenType support missing for \"DejaVu Sans\" and more, script 11"));
    EXPECT_EQ(entries[2].function, QStringLiteral("qt.multimedia.sound"));
    EXPECT_EQ(entries[3].level, eLogLevel::Error);
    EXPECT_EQ(entries[4].description, QStringLiteral("a message without names"));
    EXPECT_EQ(written.count(QStringLiteral("OpenType support missing")), 4) << written.toStdString();
    EXPECT_EQ(written.count(QStringLiteral("a message without names")), 1) << written.toStdString();
    // One summary a kind that came again: the first text, at Info, with the
    // count of the others.
    ASSERT_EQ(summaries.size(), 2u);
    EXPECT_EQ(summaries[0].description, first);
    EXPECT_EQ(summaries[0].level, eLogLevel::Info);
    EXPECT_TRUE(summaries[0].details.startsWith(
        QStringLiteral("Repeats after its first entry: 199, other quoted names or numbers counted")))
        << summaries[0].details.toStdString();
    EXPECT_EQ(summaries[1].description, QStringLiteral("a message without names"));
    EXPECT_EQ(summaries[1].level, eLogLevel::Info);
    EXPECT_TRUE(summaries[1].details.startsWith(QStringLiteral("Repeats after its first entry: 1")))
        << summaries[1].details.toStdString();
    EXPECT_FALSE(summaries[1].details.contains(QStringLiteral("other quoted"))) << summaries[1].details.toStdString();
}

// The kinds counted are bounded: beyond them a message is logged each time.
TEST(QtMessages, BeyondTheCountedKindsEachIsLogged)
{
    InstallQtMessageLog();
    LogQtMessageRepeats();
    SetMsgDlgUnattended(true);
    // 1024 texts of as many kinds: words of their own, no number.
    const auto word = [](int n) {
        QString text = QStringLiteral("kind ");
        for (; n > 0 || text.size() == 5; n /= 26)
            text += QChar(u'a' + n % 26);
        return text;
    };
    std::vector<testutil::sLogged> entries;
    {
        testutil::TRecordingLogSink sink;
        for (int i = 0; i < 1024; ++i)
            qWarning("%s", qPrintable(word(i)));
        qWarning("%s", qPrintable(word(5)));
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
