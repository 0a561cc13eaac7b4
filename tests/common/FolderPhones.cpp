#include "common/FolderPhones.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace testutil {

TFolderPhones::TFolderPhones(const QStringList& names) : names_(names)
{
    std::vector<sFolderDevice> devices;
    for (const QString& name : names) {
        QDir(dir_.path()).mkpath(name);
        devices.push_back({name, dir_.path() + u'/' + name});
    }
    manager_ = MakeFolderWpdManager(std::move(devices), hooks);
}

QString TFolderPhones::Folder(const QString& name) const
{
    return dir_.path() + u'/' + (name.isEmpty() ? names_.value(0) : name);
}

void TFolderPhones::Write(const QString& relative, const QByteArray& bytes, const QString& device) const
{
    const QString path = Folder(device) + u'/' + relative;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

void TFolderPhones::MakeFolder(const QString& relative, const QString& device) const
{
    QDir().mkpath(Folder(device) + u'/' + relative);
}

std::unique_ptr<TWpd> TFolderPhones::Make(TLogSink* log) const
{
    sWpdSetup setup;
    setup.manager = manager_;
    setup.log = log;
    return std::make_unique<TWpd>(std::move(setup));
}

TWpdMaker TFolderPhones::Maker(TLogSink* log) const
{
    std::shared_ptr<IWpdManager> manager = manager_;
    return [manager, log] {
        sWpdSetup setup;
        setup.manager = manager;
        setup.log = log;
        return std::make_unique<TWpd>(std::move(setup));
    };
}

TGatedFolderPhones::TGatedFolderPhones(const QStringList& names) : TFolderPhones(names)
{
    hooks->onCall = [this](int call, const QString&) {
        if (call != eWpdCall::EnumObjects)
            return;
        std::unique_lock<std::mutex> guard(lock_);
        arrived_ = true;
        changed_.notify_all();
        changed_.wait(guard, [this] { return open_; });
    };
}

bool TGatedFolderPhones::Arrived()
{
    const std::lock_guard<std::mutex> guard(lock_);
    return arrived_;
}

void TGatedFolderPhones::OpenGate()
{
    const std::lock_guard<std::mutex> guard(lock_);
    open_ = true;
    changed_.notify_all();
}

void TGatedFolderPhones::CloseGate()
{
    const std::lock_guard<std::mutex> guard(lock_);
    open_ = false;
    arrived_ = false;
}

} // namespace testutil
