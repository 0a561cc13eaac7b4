#pragma once

// The program's one media player, through which every window plays sounds
// and media files, so that the results grid can tell which of its items is
// playing. The main window makes it and sets MediaPlayer before any of the
// functions below is called. Main thread only.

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

// Set by the main window; null before (then nothing plays).
extern TMediaPlayerEx* MediaPlayer;

// Stores key in PlayingKey first, then plays the file: 0 when the playback
// started, 1 when the file is missing or unreadable or the player refused it.
// An error the player finds later ends the playback.
int PlayMediaFile(const QString& fileName, const QString& key);
// Stops the playback and lets go of the file.
void StopMediaFile();
// True while the player plays (not when stopped, paused or at the end).
bool IsMediaPlaying();
