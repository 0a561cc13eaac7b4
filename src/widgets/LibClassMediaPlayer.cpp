#include "widgets/LibClassMediaPlayer.h"

#include "platform/FileAccess.h"

int PlayMediaFile(TMediaPlayerEx* player, const QString& fileName, const QString& key)
{
    if (!player)
        return 1;
    player->PlayingKey = key;
    // The player reports a file it cannot open only later, from the event
    // loop: a file that cannot be read is refused here.
    TFileHandle probe(OpenFileEx(fileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 OPEN_EXISTING));
    if (!probe.IsOpen())
        return 1;
    probe.Reset();
    QString error;
    return player->Player().Play(fileName, error) ? 0 : 1;
}

void StopMediaFile(TMediaPlayerEx* player)
{
    if (!player)
        return;
    player->Player().Stop();
    player->Player().Close();
}

bool IsMediaPlaying(const TMediaPlayerEx* player)
{
    return player && player->Player().Mode() == mpPlaying;
}
