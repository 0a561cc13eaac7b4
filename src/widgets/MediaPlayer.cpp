#include "widgets/MediaPlayer.h"

#include <QAudioOutput>
#include <QFile>
#include <QMediaPlayer>
#include <QUrl>

#include "platform/FileAccess.h"
#include "platform/WinError.h"

namespace {

class TSystemMediaPlayer final : public TMediaPlayer
{
public:
    TSystemMediaPlayer()
    {
        player_.setAudioOutput(&output_);
        // An error found while playing ends the playback.
        QObject::connect(&player_, &QMediaPlayer::errorOccurred, &player_,
                         [this](QMediaPlayer::Error, const QString&) { player_.stop(); });
    }

    ~TSystemMediaPlayer() override { Close(); }

    bool Play(const QString& fileName, QString& error) override
    {
        Close();
        TFileHandle fd(OpenFileEx(fileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  OPEN_EXISTING));
        if (!fd.IsOpen()) {
            error = QStringLiteral("The file cannot be opened (error %1).").arg(GetLastError());
            return false;
        }
        auto file = std::make_unique<QFile>();
        if (!file->open(fd.Get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            error = file->errorString();
            return false;
        }
        fd.Release();
        file_ = std::move(file);
        // The name only tells the player the file's type; it reads the device.
        player_.setSourceDevice(file_.get(), QUrl::fromLocalFile(fileName));
        player_.play();
        if (player_.error() != QMediaPlayer::NoError) {
            error = player_.errorString();
            Close();
            return false;
        }
        return true;
    }

    void Stop() override { player_.stop(); }

    void Close() override
    {
        player_.stop();
        player_.setSourceDevice(nullptr);
        file_.reset();
    }

    TMPModes Mode() const override
    {
        switch (player_.playbackState()) {
        case QMediaPlayer::PlayingState:
            return mpPlaying;
        case QMediaPlayer::PausedState:
            return mpPaused;
        case QMediaPlayer::StoppedState:
            break;
        }
        return file_ ? mpStopped : mpNotReady;
    }

private:
    QMediaPlayer player_;
    QAudioOutput output_;
    std::unique_ptr<QFile> file_;
};

} // namespace

std::unique_ptr<TMediaPlayer> CreateSystemMediaPlayer()
{
    return std::make_unique<TSystemMediaPlayer>();
}
