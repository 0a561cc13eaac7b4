// Qt's messages and its modules' (their categories) in the program's log, at
// their level; standard error keeps the program's own lines in an
// unattended run.

#include "app/QtMessages.h"

#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include <QLoggingCategory>

#include "app/MsgDlg.h"
#include "common/StandardErrorCapture.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"

namespace {

Q_LOGGING_CATEGORY(lcSound, "qt.multimedia.sound")

struct sEntry
{
    QString source;
    QString function;
    QString description;
    int level;
};

class RecordingSink : public TLogSink
{
public:
    void Add(const QString& source, int, const QString& function, const QString& description, int level,
             const QString&, int, bool) override
    {
        std::lock_guard<std::mutex> guard(lock);
        if (source == QLatin1String("Qt"))
            entries.push_back({source, function, description, level});
    }
    void AddFromThread(const QString& s, int l, const QString& f, const QString& d, int level, const QString& det,
                       int c, bool defer, int) override
    {
        Add(s, l, f, d, level, det, c, defer);
    }
    std::mutex lock;
    std::vector<sEntry> entries;
};

TEST(QtMessages, InTheLogAtTheirLevelAndOffStandardErrorWhenUnattended)
{
    InstallQtMessageLog();
    for (const bool unattended : {true, false}) {
        SCOPED_TRACE(unattended);
        RecordingSink sink;
        InstallLogSink(&sink);
        SetMsgDlgUnattended(unattended);
        testutil::TStandardErrorCapture errors;
        qCWarning(lcSound) << "no sound device";
        qCritical("a critical message");
        qInfo("an information");
        const QString written = errors.Text();
        SetMsgDlgUnattended(false);
        RemoveLogSink(&sink);

        ASSERT_EQ(sink.entries.size(), 3u);
        EXPECT_EQ(sink.entries[0].function, QStringLiteral("qt.multimedia.sound"));
        EXPECT_EQ(sink.entries[0].description, QStringLiteral("no sound device"));
        EXPECT_EQ(sink.entries[0].level, eLogLevel::Warning);
        EXPECT_EQ(sink.entries[1].function, QStringLiteral("default"));
        EXPECT_EQ(sink.entries[1].level, eLogLevel::Error);
        EXPECT_EQ(sink.entries[2].level, eLogLevel::Info);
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
    RecordingSink sink;
    InstallLogSink(&sink);
    EXPECT_TRUE(sink.entries.empty());
    LogKeptQtMessages();
    LogKeptQtMessages(); // once
    RemoveLogSink(&sink);
    SetMsgDlgUnattended(false);
    EXPECT_TRUE(errors.Text().isEmpty());
    ASSERT_EQ(sink.entries.size(), 1u);
    EXPECT_EQ(sink.entries[0].description, QStringLiteral("before the log"));
    EXPECT_EQ(sink.entries[0].level, eLogLevel::Warning);
}

} // namespace
