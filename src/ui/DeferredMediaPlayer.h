#pragma once

// The program's sound player as the main window makes it: the system's
// player (and with it the sound system's connection) is built at the first
// Play, not when the window opens; until then the player is not ready and
// Stop and Close do nothing. Main thread only.

#include <memory>

#include "widgets/MediaPlayer.h"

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
