#include "ScanFakes.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include "scan/GroupItems.h"
#include "scan/ScanMessages.h"
#include "scan/ScansManager.h"

namespace scantest {

void RecordingSink::Add(const QString&, int, const QString& function, const QString& description, int level,
                        const QString& details, int, bool)
{
    std::lock_guard<std::mutex> guard(lock);
    entries.push_back(function + u'|' + description + u'|' + QString::number(level) + u'|' + details);
}

void RecordingSink::AddFromThread(const QString& s, int l, const QString& f, const QString& d, int level,
                                  const QString& det, int c, bool defer, int)
{
    Add(s, l, f, d, level, det, c, defer);
}

std::vector<QString> RecordingSink::Of(const QString& function) const
{
    std::vector<QString> out;
    std::lock_guard<std::mutex> guard(lock);
    for (const QString& e : entries)
        if (e.startsWith(function + u'|'))
            out.push_back(e);
    return out;
}

std::vector<std::int32_t> ReportedPoolStatuses(const RecordingSink& sink)
{
    std::vector<std::int32_t> out;
    const QString key = QStringLiteral("GroupPoolSStatus=");
    for (const QString& e : sink.Of(QStringLiteral("OnGroupPoolChangeStatus"))) {
        const qsizetype at = e.indexOf(key);
        if (at < 0)
            continue;
        const QString name = e.mid(at + key.size()).section(u' ', 0, 0);
        for (std::int32_t s = 0; s < 8; ++s)
            if (GroupPoolStatusText(s) == name)
                out.push_back(s);
    }
    return out;
}

FakeMainWindow::FakeMainWindow()
{
    receiver.onMessage = [this](TWinMessageEvent& m) {
        auto* scan = reinterpret_cast<TScan*>(m.WParam());
        if (m.Msg() == WM_ScanChangeStatus && forwardReports) {
            if (manager == nullptr || manager->HasScan(scan))
                scan->OnChangeStatus(std::int32_t(m.LParam()));
        } else if (m.Msg() == WM_ScanCloseRequest && manager != nullptr) {
            manager->DeleteScan(scan, true);
        }
    };
}

void FakePage::AddNewGroups(const sNewGroups& groups)
{
    grid.InsertGroups(groups.groups);
    added.emplace_back(groups.groups.size(), QThread::currentThread() == QCoreApplication::instance()->thread());
}

FakePool::FakePool(TScan* scan, std::int32_t kind, std::vector<std::string>* journal, std::int32_t files)
    : TGroupPool(scan, kind)
    , journal_(journal)
{
    filesToScan = files;
}

void FakePool::Note(const char* what)
{
    if (journal_ != nullptr)
        journal_->push_back(std::string(what) + ' ' + std::to_string(mediaKind));
}

void FakePool::StartScan()
{
    Note("start");
    status = eSStatus::Run;
}

void FakePool::Stop()
{
    Note("stop");
    if (status != eSStatus::Run && status != eSStatus::Pause)
        return;
    status = eSStatus::Aborting;
    if (endOnStop)
        // The workers notice the stop and the last one ends the run.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [this] { OnGroupPoolTerminated(); }, Qt::QueuedConnection);
}

void FakePool::Pause()
{
    // The workers pause one by one; the last one calls SetPaused.
    Note("pause");
}

void FakePool::Resume()
{
    Note("resume");
    status = eSStatus::Run;
}

TGroupPoolFactory FakePoolFactory(std::vector<std::string>* journal, std::array<std::int32_t, 4> files)
{
    return [journal, files](TScan* scan, std::int32_t kind, bool) -> std::unique_ptr<TGroupPool> {
        return std::make_unique<FakePool>(scan, kind, journal, files[std::size_t(kind)]);
    };
}

} // namespace scantest
