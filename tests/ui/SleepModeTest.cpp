// The sleep countdown as a user meets it, and the power requests behind it,
// on a bus of the test's own with a fake logind: the countdown's ticks are
// called directly, so no test waits for the clock, and no machine sleeps.

#include <optional>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "app/Lang.h"
#include "common/EventWait.h"
#include "common/FakeLogind.h"
#include "common/LogCapture.h"
#include "common/MsgBoxThemeScope.h"
#include "common/OwnTexts.h"
#include "common/PrivateBus.h"
#include "platform/Font.h"
#include "ui/Shutdown.h"
#include "ui/SleepMode.h"

namespace {

using testutil::ProcessEventsUntil;
using testutil::TFakeLogind;

constexpr int kWaitMs = 10000;

template <typename T>
T* Child(QWidget& window, const char* name)
{
    return window.findChild<T*>(QLatin1String(name));
}

// What a log entry of the countdown says: function, description, details.
struct sEntry
{
    QString function;
    QString description;
    QString details;
    bool operator==(const sEntry&) const = default;
};

void PrintTo(const sEntry& e, std::ostream* os)
{
    *os << e.function.toStdString() << " / " << e.description.toStdString() << " / " << e.details.toStdString();
}

std::vector<sEntry> EntriesOf(const testutil::TLogCapture& log, const QString& unit)
{
    std::vector<sEntry> out;
    for (const auto& [entry, text] : log.EntriesOf(unit))
        out.push_back({entry.function, entry.description, testutil::DumpOf(text)});
    return out;
}

void FreeReleased()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class SleepModeTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(logind.Registered()); }

    TfSleepMode* Open(const QString& pattern)
    {
        auto* window = new TfSleepMode(nullptr, pattern);
        window->show();
        return window;
    }

    testutil::TOwnTexts texts;
    testutil::TPrivateBus bus;
    TFakeLogind logind{bus.Address()};
};

TEST_F(SleepModeTest, TheWindowAsDesigned)
{
    testutil::TMsgBoxThemeScope scope;
    gTheme.ColorMsgBoxTopBack = 0x0000C0;    // red (the colour's bytes are B G R)
    gTheme.ColorMsgBoxBottomBack = 0xC00000; // blue
    gTheme.DefaultFont = ParseThemeFont(QStringLiteral("(Tahoma, 10, 0x00, 0x000000)"));
    QPointer<TfSleepMode> window = Open(GetLangText(10966));

    EXPECT_EQ(window->objectName(), QStringLiteral("fSleepMode"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Warning"));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(window->size(), QSize(463, 150));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    QWidget* top = Child<QWidget>(*window, "pTop");
    QLabel* icon = Child<QLabel>(*window, "iIcon");
    QLabel* message = Child<QLabel>(*window, "lMessage");
    QPushButton* cancel = Child<QPushButton>(*window, "bCancel");
    ASSERT_TRUE(top && icon && message && cancel);
    EXPECT_EQ(top->geometry(), QRect(0, 0, 463, 89));
    EXPECT_EQ(icon->geometry(), QRect(13, 13, 50, 50));
    EXPECT_EQ(icon->pixmap().size(), QSize(50, 50));
    EXPECT_EQ(message->geometry(), QRect(77, 34, 380, 29));
    EXPECT_TRUE(message->wordWrap());
    EXPECT_TRUE(message->alignment().testFlag(Qt::AlignHCenter));
    EXPECT_EQ(message->text(), QStringLiteral("The system will go into sleep mode in 60 seconds."));
    EXPECT_EQ(cancel->geometry(), QRect(184, 105, 97, 33));
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(window->focusWidget(), cancel);
    EXPECT_EQ(message->font().family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(message->font().pointSize(), 10);

    const QImage shot = window->grab().toImage();
    shot.save(QDir::temp().filePath(QStringLiteral("quenlowe-sleep-mode.png")));
    EXPECT_EQ(shot.pixelColor(5, 80), ColorToQColor(0x0000C0)); // the panel, under the picture
    EXPECT_EQ(shot.pixelColor(5, 120), ColorToQColor(0xC00000)); // the form, left of the button
    // The whole message fits its label.
    EXPECT_LE(message->heightForWidth(message->width()), message->height());
    delete window;
}

TEST_F(SleepModeTest, TheCountdownShowsEverySecondLeftInEachPlaceholder)
{
    const struct
    {
        const char* pattern;
        const char* at60;
        const char* at1;
    } cases[] = {
        {"Sleep in %0% seconds.", "Sleep in 60 seconds.", "Sleep in 1 seconds."},
        {"No number here.", "No number here.", "No number here."},
        {"%0%, %0% and %0%", "60, 60 and 60", "1, 1 and 1"},
        {"%0%%0%", "6060", "11"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        QPointer<TfSleepMode> window = Open(QString::fromLatin1(c.pattern));
        QLabel* message = Child<QLabel>(*window, "lMessage");
        EXPECT_EQ(message->text(), QLatin1String(c.at60));
        for (int left = 59; left >= 1; --left) {
            window->tTimerTimer();
            EXPECT_EQ(window->SecondsLeft, left);
            if (left == 1) {
                EXPECT_EQ(message->text(), QLatin1String(c.at1));
            }
        }
        EXPECT_TRUE(window->tTimer->isActive());
        EXPECT_TRUE(logind.Calls().empty());
        window->close();
        FreeReleased();
        EXPECT_TRUE(window.isNull());
    }
}

TEST_F(SleepModeTest, TheSixtiethTickAsksForSleepOnceAndTheWakeIsLogged)
{
    testutil::TLogCapture log;
    QPointer<TfSleepMode> window = Open(GetLangText(10966));
    QTimer* timer = window->tTimer;
    for (int tick = 1; tick < 60; ++tick)
        window->tTimerTimer();
    EXPECT_EQ(window->SecondsLeft, 1);
    EXPECT_TRUE(EntriesOf(log, QStringLiteral("SleepMode")).size() == 1u);

    window->tTimerTimer();
    // Stopped before the request: nothing can count below 0.
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(window->SecondsLeft, 0);
    window->tTimerTimer();
    EXPECT_EQ(window->SecondsLeft, 0);
    // Released at once, without waiting for the system.
    FreeReleased();
    EXPECT_TRUE(window.isNull());

    ASSERT_TRUE(ProcessEventsUntil([&] { return !logind.Calls().empty(); }, kWaitMs));
    ASSERT_EQ(logind.Calls().size(), 1u);
    EXPECT_EQ(logind.Calls()[0].member, QStringLiteral("Suspend"));
    EXPECT_EQ(logind.Calls()[0].args, QVariantList{false});
    EXPECT_FALSE(logind.Calls()[0].interactiveAllowed);

    const std::vector<sEntry> before = {
        {QStringLiteral("TfSleepMode"), QStringLiteral("SleepMode"), QStringLiteral("VRX will hibernate in 60 seconds")},
        {QStringLiteral("tTimerTimer"), QStringLiteral("SleepMode"), QStringLiteral("VRX is hibernating")},
    };
    testutil::ProcessEventsFor(50);
    EXPECT_EQ(EntriesOf(log, QStringLiteral("SleepMode")), before);

    // The system sleeps and wakes.
    logind.EmitPrepareForSleep(true);
    logind.EmitPrepareForSleep(false);
    ASSERT_TRUE(ProcessEventsUntil([&] { return EntriesOf(log, QStringLiteral("SleepMode")).size() == 3; }, kWaitMs));
    EXPECT_EQ(EntriesOf(log, QStringLiteral("SleepMode")).back(),
              (sEntry{QStringLiteral("tTimerTimer"), QStringLiteral("SleepMode"),
                      QStringLiteral("VRX wakes from hibernation")}));
    EXPECT_EQ(log.EntriesOf(QStringLiteral("Shutdown")).size(), 0u);
    EXPECT_EQ(logind.Calls().size(), 1u);
}

TEST_F(SleepModeTest, ARefusedSleepIsLoggedAndTheWakeEntryFollowsAtOnce)
{
    testutil::TLogCapture log;
    logind.Refuse = true;
    QPointer<TfSleepMode> window = Open(GetLangText(10966));
    for (int tick = 1; tick <= 60; ++tick)
        window->tTimerTimer();
    ASSERT_TRUE(ProcessEventsUntil([&] { return EntriesOf(log, QStringLiteral("SleepMode")).size() == 3; }, kWaitMs));
    EXPECT_EQ(EntriesOf(log, QStringLiteral("SleepMode")).back().details, QStringLiteral("VRX wakes from hibernation"));
    const auto refusal = log.EntriesOf(QStringLiteral("Shutdown"));
    ASSERT_EQ(refusal.size(), 1u);
    EXPECT_EQ(refusal[0].first.level, QStringLiteral("Warning"));
    EXPECT_EQ(refusal[0].first.function, QStringLiteral("PowerAction"));
    EXPECT_TRUE(refusal[0].second.contains(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied")));
    // No other kind is tried instead.
    EXPECT_EQ(logind.Calls().size(), 1u);
}

TEST_F(SleepModeTest, CancelOrCloseAtAnyTimeRequestsNothing)
{
    testutil::TLogCapture log;
    const struct
    {
        int ticks;
        bool button;
    } cases[] = {{0, true}, {30, true}, {59, true}, {0, false}, {59, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ticks << (c.button ? " Cancel" : " close"));
        QPointer<TfSleepMode> window = Open(GetLangText(10966));
        QPointer<QTimer> timer = window->tTimer;
        for (int tick = 0; tick < c.ticks; ++tick)
            window->tTimerTimer();
        if (c.button)
            QTest::mouseClick(Child<QPushButton>(*window, "bCancel"), Qt::LeftButton);
        else
            window->close(); // the title bar's button and Alt+F4
        FreeReleased();
        EXPECT_TRUE(window.isNull());
        EXPECT_TRUE(timer.isNull());
    }
    testutil::ProcessEventsFor(50);
    EXPECT_TRUE(logind.Calls().empty());
    // Only the opening entries.
    const std::vector<sEntry> entries = EntriesOf(log, QStringLiteral("SleepMode"));
    EXPECT_EQ(entries.size(), std::size(cases));
    for (const sEntry& e : entries)
        EXPECT_EQ(e.function, QStringLiteral("TfSleepMode"));
}

TEST_F(SleepModeTest, TwoCountdownsDoNotAffectEachOther)
{
    QPointer<TfSleepMode> first = Open(GetLangText(10966));
    for (int tick = 0; tick < 20; ++tick)
        first->tTimerTimer();
    QPointer<TfSleepMode> second = Open(GetLangText(10966));
    EXPECT_EQ(second->SecondsLeft, 60);
    for (int tick = 0; tick < 40; ++tick)
        first->tTimerTimer();
    FreeReleased();
    EXPECT_TRUE(first.isNull());
    ASSERT_FALSE(second.isNull());
    EXPECT_EQ(second->SecondsLeft, 60);
    EXPECT_TRUE(second->tTimer->isActive());
    EXPECT_EQ(Child<QLabel>(*second, "lMessage")->text(),
              QStringLiteral("The system will go into sleep mode in 60 seconds."));
    QTest::mouseClick(Child<QPushButton>(*second, "bCancel"), Qt::LeftButton);
    FreeReleased();
    EXPECT_TRUE(second.isNull());
    ASSERT_TRUE(ProcessEventsUntil([&] { return !logind.Calls().empty(); }, kWaitMs));
    testutil::ProcessEventsFor(50);
    EXPECT_EQ(logind.Calls().size(), 1u);
}

TEST_F(SleepModeTest, PowerActionCallsTheKindsMethodAndNoOtherKindCallsAnything)
{
    const struct
    {
        int kind;
        const char* method; // null: nothing
    } cases[] = {{1, "PowerOff"}, {2, "Hibernate"}, {3, "Suspend"}, {0, nullptr}, {4, nullptr}, {-1, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::size_t before = logind.Calls().size();
        bool returned = false;
        PowerAction(c.kind, [&] { returned = true; });
        if (c.method == nullptr) {
            EXPECT_TRUE(returned);
            testutil::ProcessEventsFor(20);
            EXPECT_EQ(logind.Calls().size(), before);
            continue;
        }
        ASSERT_TRUE(ProcessEventsUntil([&] { return logind.Calls().size() > before; }, kWaitMs));
        EXPECT_EQ(logind.Calls().back().member, QLatin1String(c.method));
        EXPECT_EQ(logind.Calls().back().args, QVariantList{false});
        if (c.kind != 1) {
            logind.EmitPrepareForSleep(false);
        }
        EXPECT_TRUE(ProcessEventsUntil([&] { return returned; }, kWaitMs));
    }
}

TEST(SleepModeNoBus, WithoutLogindTheRefusalIsLoggedAndNothingElseHappens)
{
    testutil::TLogCapture log;
    bool returned = false;
    PowerAction(3, [&] { returned = true; });
    ASSERT_TRUE(ProcessEventsUntil([&] { return returned; }, kWaitMs));
    const auto entries = log.EntriesOf(QStringLiteral("Shutdown"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first.level, QStringLiteral("Warning"));
}

} // namespace
