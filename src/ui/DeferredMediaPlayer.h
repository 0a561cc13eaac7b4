#pragma once

// The program's sound player as the main window makes it: the system's
// player (and with it the sound system's connection) is built at the first
// Play, not when the window opens; until then the player is not ready and
// Stop and Close do nothing. Main thread only.

#include <memory>

#include "widgets/MediaPlayer.h"

class TMediaPlayerEx;

// The program's one player: the main window makes it (over a deferred
// player) before any window can play, hands it to the pages' grids it
// makes, and frees it when it goes; null before and after. Only the main
// window's folder reads it; what plays sounds below is handed it.
extern TMediaPlayerEx* MediaPlayer;

class TDeferredMediaPlayer : public TMediaPlayer
{
public:
    bool Play(const QString& fileName, QString& error) override;
    void Stop() override;
    void Close() override;
    TMPModes Mode() const override;

    bool Built() const { return player_ != nullptr; }

private:
    std::unique_ptr<TMediaPlayer> player_;
};
