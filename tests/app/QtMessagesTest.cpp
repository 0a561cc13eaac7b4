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
