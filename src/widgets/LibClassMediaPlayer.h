#pragma once

// The program's one media player, through which every window plays sounds
// and media files, so that the results grid can tell which of its items is
// playing. The main window makes it and hands it to what plays sounds (its
// pages' grids, and through them the viewer); the functions below take it,
// and a null player plays nothing. Main thread only.

#include <memory>

#include <QString>

#include "widgets/MediaPlayer.h"

class TMediaPlayerEx
{
public:
    explicit TMediaPlayerEx(std::unique_ptr<TMediaPlayer> player) : player_(std::move(player)) {}

    TMediaPlayer& Player() { return *player_; }
    const TMediaPlayer& Player() const { return *player_; }

    // The key the caller of PlayMediaFile gave for what it plays; kept when
    // the playback stops or fails.
    QString PlayingKey;

private:
    std::unique_ptr<TMediaPlayer> player_;
};

// Stores key in the player's PlayingKey first, then plays the file: 0 when
// the playback started, 1 when the file is missing or unreadable, the player
// refused it or there is no player. An error the player finds later ends the
// playback.
int PlayMediaFile(TMediaPlayerEx* player, const QString& fileName, const QString& key);
// Stops the playback and lets go of the file; nothing without a player.
void StopMediaFile(TMediaPlayerEx* player);
// True while the player plays (not when stopped, paused or at the end, nor
// without a player).
bool IsMediaPlaying(const TMediaPlayerEx* player);
