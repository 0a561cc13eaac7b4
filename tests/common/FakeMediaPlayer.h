#pragma once

// A media player that plays nothing: it records the files it was asked to
// play and the stops, and reports the mode the test gives it. Main thread
// only.

#include <QString>
#include <QStringList>

#include "widgets/MediaPlayer.h"

namespace testutil {

class TFakeMediaPlayer final : public TMediaPlayer
{
public:
    bool Play(const QString& name, QString& error) override
    {
        played.append(name);
        if (refuse) {
            // A file the player cannot play leaves nothing playing.
            error = QStringLiteral("unsupported");
            mode = mpStopped;
            return false;
        }
        mode = mpPlaying;
        return true;
    }
    void Stop() override
    {
        ++stops;
        mode = mpStopped;
    }
    void Close() override { mode = mpNotReady; }
    TMPModes Mode() const override { return mode; }

    bool refuse = false;
    QStringList played;
    int stops = 0;
    TMPModes mode = mpNotReady;
};

} // namespace testutil
