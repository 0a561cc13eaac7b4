#include "ui/DeferredMediaPlayer.h"

TMediaPlayerEx* MediaPlayer = nullptr;

bool TDeferredMediaPlayer::Play(const QString& fileName, QString& error)
{
    if (!player_)
        player_ = CreateSystemMediaPlayer();
    return player_->Play(fileName, error);
}

void TDeferredMediaPlayer::Stop()
{
    if (player_)
        player_->Stop();
}

void TDeferredMediaPlayer::Close()
{
    if (player_)
        player_->Close();
}

TMPModes TDeferredMediaPlayer::Mode() const
{
    return player_ ? player_->Mode() : mpNotReady;
}
