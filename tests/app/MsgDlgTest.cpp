// The program's messages in an unattended run: nobody is there to answer,
// so none waits; each is logged at its kind's level and written to
// standard error, and answered as a dialog closed without a button.

#include "app/MsgDlg.h"

#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "common/StandardErrorCapture.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"

namespace {

struct sEntry
{
    QString description;
    int level;
};

class RecordingSink : public TLogSink
{
public:
    void Add(const QString&, int, const QString&, const QString& description, int level, const QString&, int,
             bool) override
    {
        std::lock_guard<std::mutex> guard(lock);
        entries.push_back({description, level});
    }
    void AddFromThread(const QString& s, int l, const QString& f, const QString& d, int level, const QString& det,
                       int c, bool defer, int) override
    {
        Add(s, l, f, d, level, det, c, defer);
    }
    std::mutex lock;
    std::vector<sEntry> entries;
};

TEST(MsgDlg, AnUnattendedRunLogsEveryMessageAndWaitsForNobody)
{
    int handled = 0;
    SetMsgDlgHandler([&handled](const QString&, int, int, int, QObject*) {
        ++handled;
        return mrYes;
    });
    RecordingSink sink;
    InstallLogSink(&sink);
    SetMsgDlgUnattended(true);
    const struct
    {
        const char* text;
        int kind;
        int buttonSet;
        int answer;
        int level;
    } cases[] = {
        {"The search is impossible.\r\n\r\nNo file found.", eMsgDlgKind::Warning, -1, mrOk, eLogLevel::Warning},
        {"Impossible to create the file.", eMsgDlgKind::Error, -1, mrOk, eLogLevel::Error},
        {"Operation successfully terminated.", eMsgDlgKind::Information, -1, mrOk, eLogLevel::Info},
        // A question is never answered Yes for the user.
        {"Do you really want to quit?", eMsgDlgKind::Confirmation, -1, mrCancel, eLogLevel::Info},
        {"Retry?", eMsgDlgKind::Error, 5, mrCancel, eLogLevel::Error},
        {"Ok or cancel?", eMsgDlgKind::Warning, 1, mrCancel, eLogLevel::Warning},
        {"Just ok.", eMsgDlgKind::Confirmation, 0, mrOk, eLogLevel::Info},
    };
    testutil::TStandardErrorCapture errors;
    for (const auto& c : cases)
        EXPECT_EQ(ShowMsgDlg(QString::fromUtf8(c.text), c.kind, c.buttonSet), c.answer) << c.text;
    const QString written = errors.Text();
    SetMsgDlgUnattended(false);
    RemoveLogSink(&sink);

    EXPECT_EQ(handled, 0);
    ASSERT_EQ(sink.entries.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(sink.entries[i].description, QString::fromUtf8(cases[i].text));
        EXPECT_EQ(sink.entries[i].level, cases[i].level) << cases[i].text;
    }
    EXPECT_TRUE(written.startsWith(QStringLiteral("Warning: The search is impossible.\n\nNo file found.\n")))
        << written.toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral("Confirmation: Do you really want to quit?\n")));

    // Attended again: the handler answers.
    EXPECT_EQ(ShowMsgDlg(QStringLiteral("Shown"), eMsgDlgKind::Confirmation), mrYes);
    EXPECT_EQ(handled, 1);
    SetMsgDlgHandler({});
}

} // namespace
