#pragma once

// The progress bar of the program's launcher entry on the docks and task
// managers that follow the launcher-entry signal on the session bus
// (com.canonical.Unity.LauncherEntry.Update). A signal needs no answer, so
// nothing here waits for the bus.
//
// Thread-safety: one thread at a time per object.

#include <memory>

#include <QString>

class QDBusConnection;

class TLauncherEntry
{
public:
    // appUri: "application://" and the desktop file's name, which the dock
    // matches with its entry.
    explicit TLauncherEntry(const QString& appUri);
    ~TLauncherEntry();
    TLauncherEntry(const TLauncherEntry&) = delete;
    TLauncherEntry& operator=(const TLauncherEntry&) = delete;

    // Keeps the session bus when one answers; false otherwise.
    bool Connect();
    bool Connected() const { return bus_ != nullptr; }
    // Sends "progress" (0 to 1) and "progress-visible"; nothing when not
    // connected.
    void SendProgress(double progress, bool visible);
    // Forgets the bus.
    void Disconnect();

private:
    QString appUri_;
    std::unique_ptr<QDBusConnection> bus_;
};
