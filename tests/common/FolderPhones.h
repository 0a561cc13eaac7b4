#pragma once

// Portable devices made of temporary folders, as the tests give them to a
// search: one folder a device, its first-level folders the storages.

#include <condition_variable>
#include <memory>
#include <mutex>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "devices/Wpd.h"
#include "platform/PortableDevices.h"

class TLogSink;

namespace testutil {

class TFolderPhones
{
public:
    // One device a name, each in a folder of that name.
    explicit TFolderPhones(const QStringList& names = {QStringLiteral("Phone")});

    // The folder of the device (the first one by default).
    QString Folder(const QString& name = QString()) const;
    // A file at the path inside the device ("Internal storage/DCIM/a.jpg"),
    // its folders made.
    void Write(const QString& relative, const QByteArray& bytes, const QString& device = QString()) const;
    void MakeFolder(const QString& relative, const QString& device = QString()) const;

    std::shared_ptr<IWpdManager> Manager() const { return manager_; }
    // The devices as a search makes them, logging to log (null: the
    // program's sink).
    std::unique_ptr<TWpd> Make(TLogSink* log = nullptr) const;
    TWpdMaker Maker(TLogSink* log = nullptr) const;

    const std::shared_ptr<TFolderDeviceHooks> hooks = std::make_shared<TFolderDeviceHooks>();

private:
    QTemporaryDir dir_;
    QStringList names_;
    std::shared_ptr<IWpdManager> manager_;
};

// The same devices, whose walks wait at a gate (their first listing) until
// the test opens it, so that a search is surely identifying while the test
// looks at it.
class TGatedFolderPhones : public TFolderPhones
{
public:
    explicit TGatedFolderPhones(const QStringList& names = {QStringLiteral("Phone")});
    // A walk has come to the gate.
    bool Arrived();
    void OpenGate();
    // The next walk waits again.
    void CloseGate();

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool arrived_ = false;
    bool open_ = false;
};

} // namespace testutil
