#include "widgets/LibClassMediaPlayer.h"

#include <gtest/gtest.h>

#include <memory>

#include <QFile>
#include <QTemporaryDir>

#include "common/FakeMediaPlayer.h"

namespace {

class MediaPlayerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The system's player would need a sound device, which the test
        // machines lack.
        auto fake = std::make_unique<testutil::TFakeMediaPlayer>();
        player = fake.get();
        holder = std::make_unique<TMediaPlayerEx>(std::move(fake));
        sound = dir.filePath(QStringLiteral("end.mp3"));
        QFile file(sound);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("ID3");
    }

    QTemporaryDir dir;
    QString sound;
    testutil::TFakeMediaPlayer* player = nullptr;
    std::unique_ptr<TMediaPlayerEx> holder;
};

} // namespace

TEST_F(MediaPlayerFixture, PlaysUntilTheEndAndKeepsTheKey)
{
    EXPECT_EQ(PlayMediaFile(holder.get(), sound, QStringLiteral("item 1")), 0);
    EXPECT_EQ(player->played, QStringList{sound});
    EXPECT_TRUE(IsMediaPlaying(holder.get()));
    player->mode = mpStopped; // played to its end
    EXPECT_FALSE(IsMediaPlaying(holder.get()));
    EXPECT_EQ(holder->PlayingKey, QStringLiteral("item 1"));

    EXPECT_EQ(PlayMediaFile(holder.get(), sound, QStringLiteral("item 2")), 0);
    StopMediaFile(holder.get());
    EXPECT_FALSE(IsMediaPlaying(holder.get()));
    EXPECT_EQ(holder->PlayingKey, QStringLiteral("item 2"));
}

TEST_F(MediaPlayerFixture, AFileThatCannotBePlayedGivesOneAndKeepsTheNewKey)
{
    ASSERT_EQ(PlayMediaFile(holder.get(), sound, QStringLiteral("old")), 0);
    // Missing, a folder: refused before the player is asked (it would report
    // it only later).
    EXPECT_EQ(PlayMediaFile(holder.get(), dir.filePath(QStringLiteral("missing.mp3")), QStringLiteral("missing")), 1);
    EXPECT_EQ(holder->PlayingKey, QStringLiteral("missing"));
    EXPECT_EQ(PlayMediaFile(holder.get(), dir.path(), QStringLiteral("folder")), 1);
    EXPECT_EQ(holder->PlayingKey, QStringLiteral("folder"));
    EXPECT_EQ(player->played.size(), 1);

    // The player refuses it.
    player->refuse = true;
    EXPECT_EQ(PlayMediaFile(holder.get(), sound, QStringLiteral("refused")), 1);
    EXPECT_EQ(holder->PlayingKey, QStringLiteral("refused"));
    EXPECT_FALSE(IsMediaPlaying(holder.get()));
}

TEST(MediaPlayer, NothingPlaysWithoutThePlayer)
{
    EXPECT_EQ(PlayMediaFile(nullptr, QStringLiteral("/nonexistent"), QStringLiteral("k")), 1);
    EXPECT_FALSE(IsMediaPlaying(nullptr));
    StopMediaFile(nullptr);
}

// The system's player opens the file itself through the codec: a missing
// file is refused at once, with nothing left playing.
TEST(MediaPlayer, SystemPlayerRefusesAMissingFile)
{
    const auto player = CreateSystemMediaPlayer();
    QString error;
    EXPECT_FALSE(player->Play(QStringLiteral("/nonexistent/end.mp3"), error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(player->Mode(), mpNotReady);
}
