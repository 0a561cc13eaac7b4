#include "ui/Main.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/Logs.h"
#include "common/LogCapture.h"
#include "lib/LibClassMediaPlayer.h"
#include "platform/Registry.h"
#include "startup/CrashFiles.h"
#include "startup/Settings.h"
#include "startup/StartFile.h"

namespace {

class MainTest : public ::testing::Test
{
protected:
    void SetUp() override { TRegistry::SetStoreFile(dir.filePath(QStringLiteral("Registry.db"))); }
    void TearDown() override
    {
        gStartFileOptions = TStartFileOptions();
        TRegistry::SetStoreFile(QString());
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(MainTest, ConstructionSetsUpTheBookkeepingAndTheLog)
{
    testutil::TLogCapture log;
    gStartFileOptions.DebugMode = true;
    {
        TfMain main;
        EXPECT_EQ(main.windowTitle(), QStringLiteral("Quenlowe"));
        ASSERT_NE(gCrashFiles, nullptr);
        EXPECT_TRUE(gCrashFiles->CrashModeOn);
        EXPECT_EQ(gLogs->LevelIndex(), 3);
        EXPECT_NE(MediaPlayer, nullptr);
        EXPECT_EQ(log.DescriptionsOf(QStringLiteral("Main")),
                  std::vector<QString>{QStringLiteral("Crash files defense: On")});
    }
    EXPECT_EQ(gCrashFiles, nullptr);
    EXPECT_EQ(MediaPlayer, nullptr);
}

TEST_F(MainTest, ARunThatDiedInASearchIsCounted)
{
    {
        TCrashFiles previous;
        previous.SetScanRunning(QStringLiteral("Scan=all"));
    } // the run ends without clearing the marker
    testutil::TLogCapture log;
    const int before = gSettings.NumAppliCr;
    TfMain main;
    EXPECT_TRUE(gCrashFiles->CrashDetected);
    EXPECT_EQ(gSettings.NumAppliCr, before + 1);
    const auto entries = log.EntriesOf(QStringLiteral("Main"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].second.contains(QStringLiteral("Appli crash detected on last VRX execution!")));
    EXPECT_TRUE(entries[0].second.contains(QStringLiteral("Scan=all")));
}
