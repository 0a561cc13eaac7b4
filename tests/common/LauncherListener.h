#pragma once

// Listens on a private bus (TPrivateBus) for the launcher-entry signals
// (com.canonical.Unity.LauncherEntry.Update) a dock would follow and keeps
// them in order. Signals arrive through the main thread's event loop.

#include <vector>

#include <QObject>
#include <QVariantMap>

namespace testutil {

class TLauncherListener final : public QObject
{
    Q_OBJECT

public:
    struct sUpdate
    {
        QString appUri;
        QVariantMap properties;
    };

    explicit TLauncherListener(const QString& busAddress);
    ~TLauncherListener() override;

    bool Listening() const { return listening_; }
    const std::vector<sUpdate>& Updates() const { return updates_; }

    // A marker signal sent after the program's signals: once it has come
    // back, every signal sent before it has been received.
    bool Flush();

private Q_SLOTS:
    void Update(const QString& appUri, const QVariantMap& properties);
    void Marker();

private:
    QString connectionName_;
    bool listening_ = false;
    bool markerSeen_ = false;
    std::vector<sUpdate> updates_;
};

} // namespace testutil
