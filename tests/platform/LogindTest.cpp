// Power requests and the keep-awake lock on a bus of the test's own, with a
// fake logind that records its calls: no test reaches the machine's logind.

#include <optional>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include "common/EventWait.h"
#include "common/FakeLogind.h"
#include "common/PrivateBus.h"
#include "platform/DBusBuses.h"
#include "platform/Logind.h"

namespace {

using testutil::ProcessEventsUntil;
using testutil::TFakeLogind;

constexpr int kWaitMs = 10000;

class LogindTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(logind.Registered()); }
    void TearDown() override
    {
        ReleaseSystemAwake();
        SetKeepAwakeHold(0);
    }

    // Runs the events until the fake has seen count calls.
    bool CallsReach(std::size_t count)
    {
        return ProcessEventsUntil([&] { return logind.Calls().size() >= count; }, kWaitMs);
    }

    testutil::TPrivateBus bus;
    TFakeLogind logind{bus.Address()};
};

TEST_F(LogindTest, EachActionCallsItsMethodWithoutAPromptAndSleepsEndAtTheResume)
{
    const struct
    {
        eSystemPower action;
        const char* method;
        bool waitsForResume;
    } cases[] = {
        {eSystemPower::PowerOff, "PowerOff", false},
        {eSystemPower::Hibernate, "Hibernate", true},
        {eSystemPower::Suspend, "Suspend", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        const std::size_t before = logind.Calls().size();
        std::optional<QString> result;
        RequestSystemPower(c.action, [&](const QString& error) { result = error; });
        EXPECT_FALSE(result.has_value());
        ASSERT_TRUE(CallsReach(before + 1));
        const auto& call = logind.Calls().back();
        EXPECT_EQ(call.member, QLatin1String(c.method));
        EXPECT_EQ(call.args, QVariantList{false});
        EXPECT_FALSE(call.interactiveAllowed);
        if (c.waitsForResume) {
            // The answer alone does not end a sleep, nor does its start.
            testutil::ProcessEventsFor(50);
            EXPECT_FALSE(result.has_value());
            logind.EmitPrepareForSleep(true);
            testutil::ProcessEventsFor(50);
            EXPECT_FALSE(result.has_value());
            logind.EmitPrepareForSleep(false);
        }
        ASSERT_TRUE(ProcessEventsUntil([&] { return result.has_value(); }, kWaitMs));
        EXPECT_EQ(*result, QString());
    }
    EXPECT_EQ(logind.Calls().size(), 3u);
}

TEST_F(LogindTest, ARefusalOrAMissingLogindEndsTheRequestWithTheError)
{
    logind.Refuse = true;
    std::optional<QString> refused;
    RequestSystemPower(eSystemPower::Suspend, [&](const QString& error) { refused = error; });
    ASSERT_TRUE(ProcessEventsUntil([&] { return refused.has_value(); }, kWaitMs));
    EXPECT_TRUE(refused->startsWith(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"))) << refused->toStdString();
    ASSERT_EQ(logind.Calls().size(), 1u);

    // Nobody owns logind's name on this bus.
    testutil::TPrivateBus empty;
    std::optional<QString> missing;
    RequestSystemPower(eSystemPower::Hibernate, [&](const QString& error) { missing = error; });
    ASSERT_TRUE(ProcessEventsUntil([&] { return missing.has_value(); }, kWaitMs));
    EXPECT_FALSE(missing->isEmpty());

    // No bus at all.
    SetDBusAddress(eDBus::System, testutil::NoBusAddress());
    std::optional<QString> noBus;
    RequestSystemPower(eSystemPower::PowerOff, [&](const QString& error) { noBus = error; });
    ASSERT_TRUE(ProcessEventsUntil([&] { return noBus.has_value(); }, kWaitMs));
    EXPECT_FALSE(noBus->isEmpty());
    EXPECT_EQ(logind.Calls().size(), 1u);
}

TEST_F(LogindTest, ALogindThatNeverAnswersBlocksNothing)
{
    logind.HoldAnswers = true;
    std::optional<QString> result;
    RequestSystemPower(eSystemPower::Suspend, [&](const QString& error) { result = error; });
    KeepSystemAwake(QStringLiteral("Searching"));
    ASSERT_TRUE(CallsReach(2));
    // The main thread's timers still run while both calls wait.
    bool ticked = false;
    QTimer::singleShot(10, [&] { ticked = true; });
    EXPECT_TRUE(ProcessEventsUntil([&] { return ticked; }, kWaitMs));
    EXPECT_FALSE(result.has_value());
    EXPECT_FALSE(SystemAwakeHeld());
    logind.Refuse = true;
    logind.AnswerHeld();
    ASSERT_TRUE(ProcessEventsUntil([&] { return result.has_value(); }, kWaitMs));
}

TEST_F(LogindTest, KeepAwakeTakesOneLockFromAnyThreadAndReleasesIt)
{
    // Calls from several threads at once make one Inhibit.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 5; ++i)
                KeepSystemAwake(QStringLiteral("Searching for duplicates"));
        });
    for (std::thread& t : threads)
        t.join();
    ASSERT_TRUE(ProcessEventsUntil([] { return SystemAwakeHeld(); }, kWaitMs));
    testutil::ProcessEventsFor(50);
    ASSERT_EQ(logind.Calls().size(), 1u);
    EXPECT_EQ(logind.Calls()[0].member, QStringLiteral("Inhibit"));
    EXPECT_EQ(logind.Calls()[0].args,
              (QVariantList{QStringLiteral("idle:sleep"), QStringLiteral("Quenlowe"),
                            QStringLiteral("Searching for duplicates"), QStringLiteral("block")}));
    EXPECT_FALSE(logind.Calls()[0].interactiveAllowed);
    ASSERT_EQ(logind.LocksHandedOut(), 1);
    EXPECT_FALSE(logind.LockReleased(0));

    // Held: more calls keep it without asking again.
    KeepSystemAwake(QStringLiteral("Searching for duplicates"));
    testutil::ProcessEventsFor(50);
    EXPECT_EQ(logind.Calls().size(), 1u);

    ReleaseSystemAwake();
    EXPECT_FALSE(SystemAwakeHeld());
    ASSERT_TRUE(ProcessEventsUntil([&] { return logind.LockReleased(0); }, kWaitMs));

    // A later call takes a new lock.
    KeepSystemAwake(QStringLiteral("Again"));
    ASSERT_TRUE(ProcessEventsUntil([] { return SystemAwakeHeld(); }, kWaitMs));
    EXPECT_EQ(logind.LocksHandedOut(), 2);
}

TEST_F(LogindTest, TheLockGoesAfterTheHoldWithoutCalls)
{
    SetKeepAwakeHold(100);
    KeepSystemAwake(QStringLiteral("Searching"));
    ASSERT_TRUE(ProcessEventsUntil([] { return SystemAwakeHeld(); }, kWaitMs));
    ASSERT_TRUE(ProcessEventsUntil([&] { return logind.LockReleased(0); }, kWaitMs));
    EXPECT_FALSE(SystemAwakeHeld());
    EXPECT_EQ(logind.Calls().size(), 1u);
}

TEST_F(LogindTest, ARequestOnItsWayWhenTheLockIsReleasedTakesNone)
{
    // Posted before the release: dropped.
    KeepSystemAwake(QStringLiteral("Searching"));
    ReleaseSystemAwake();
    testutil::ProcessEventsFor(100);
    EXPECT_TRUE(logind.Calls().empty());

    // Answered after the release: the descriptor is let go at once.
    logind.HoldAnswers = true;
    KeepSystemAwake(QStringLiteral("Searching"));
    ASSERT_TRUE(CallsReach(1));
    ReleaseSystemAwake();
    logind.AnswerHeld();
    ASSERT_EQ(logind.LocksHandedOut(), 1);
    ASSERT_TRUE(ProcessEventsUntil([&] { return logind.LockReleased(0); }, kWaitMs));
    EXPECT_FALSE(SystemAwakeHeld());
}

TEST(LogindNoBus, KeepAwakeWithoutABusDoesNothing)
{
    KeepSystemAwake(QStringLiteral("Searching"));
    testutil::ProcessEventsFor(50);
    EXPECT_FALSE(SystemAwakeHeld());
    ReleaseSystemAwake();
}

} // namespace
