#pragma once

// The media player that plays sounds and media files (the end sound, audio
// previews): a small interface, so that the program's player can be replaced
// by a fake in tests, and the system's player on Qt Multimedia (GStreamer on
// Debian), which plays through the default audio output. Main thread only:
// the player reports its state changes through the event loop.

#include <memory>

#include <QString>

// The player's modes; only mpPlaying means that something is heard.
enum TMPModes { mpNotReady, mpStopped, mpPlaying, mpRecording, mpSeeking, mpPaused, mpOpen };

class TMediaPlayer
{
public:
    virtual ~TMediaPlayer() = default;

    // Opens the file and starts playing it, ending what played before. False
    // with error set when the player refuses it at once; errors found later
    // (while decoding) end the playback instead.
    virtual bool Play(const QString& fileName, QString& error) = 0;
    virtual void Stop() = 0;
    // Lets go of the file.
    virtual void Close() = 0;
    virtual TMPModes Mode() const = 0;
};

// The system's player; the file is opened through the file-name codec.
std::unique_ptr<TMediaPlayer> CreateSystemMediaPlayer();
