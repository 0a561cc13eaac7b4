#pragma once

// A logind of the test's own on a private bus (TPrivateBus): it owns
// "org.freedesktop.login1", records every call made to its manager object,
// answers success or org.freedesktop.DBus.Error.AccessDenied, hands out one
// end of a pipe for Inhibit (and sees the lock's release as the end of its
// pipe) and emits PrepareForSleep when told. Runs on the main thread: the
// program's calls to logind are asynchronous, and tests wait for them with
// the event loop running.

#include <vector>

#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QVariantList>

namespace testutil {

class TFakeLogind final : public QDBusVirtualObject
{
public:
    struct sCall
    {
        QString member;
        QVariantList args;
        bool interactiveAllowed = false;
    };

    explicit TFakeLogind(const QString& busAddress);
    ~TFakeLogind() override;

    bool Registered() const { return registered_; }
    const std::vector<sCall>& Calls() const { return calls_; }
    // The calls of one member.
    std::vector<sCall> CallsOf(const QString& member) const;
    // Refuse every call from now on.
    bool Refuse = false;
    // Record calls and keep their answers back (a logind that hangs) until
    // AnswerHeld.
    bool HoldAnswers = false;
    void AnswerHeld();

    // Inhibitor locks handed out so far, and whether the holder of the
    // index-th has let it go (every copy of its end closed).
    int LocksHandedOut() const { return int(lockEnds_.size()); }
    bool LockReleased(int index) const;

    void EmitPrepareForSleep(bool start);

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
    QString introspect(const QString& path) const override;

private:
    QString connectionName_;
    bool registered_ = false;
    void Answer(const QDBusMessage& message);

    std::vector<sCall> calls_;
    std::vector<QDBusMessage> held_;
    // The read ends of the pipes handed out.
    std::vector<int> lockEnds_;
};

} // namespace testutil
