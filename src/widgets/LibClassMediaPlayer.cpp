#include "widgets/LibClassMediaPlayer.h"

#include "platform/FileAccess.h"

TMediaPlayerEx* MediaPlayer = nullptr;

int PlayMediaFile(const QString& fileName, const QString& key)
{
    if (!MediaPlayer)
        return 1;
    MediaPlayer->PlayingKey = key;
    // The player reports a file it cannot open only later, from the event
    // loop: a file that cannot be read is refused here.
    TFileHandle probe(OpenFileEx(fileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 OPEN_EXISTING));
    if (!probe.IsOpen())
        return 1;
    probe.Reset();
    QString error;
    return MediaPlayer->Player().Play(fileName, error) ? 0 : 1;
}

void StopMediaFile()
{
    if (!MediaPlayer)
        return;
    MediaPlayer->Player().Stop();
    MediaPlayer->Player().Close();
}

bool IsMediaPlaying()
{
    return MediaPlayer && MediaPlayer->Player().Mode() == mpPlaying;
}
