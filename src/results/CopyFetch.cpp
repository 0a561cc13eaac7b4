#include "results/CopyFetch.h"

#include <exception>
#include <utility>

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/Lang.h"
#include "platform/ExceptionEx.h"
#include "platform/FileNameCodec.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "scan/ScanItem.h"

namespace {

const QString kUnit = QStringLiteral("CopyFetch");

} // namespace

struct TCopyFetch::sRun
{
    std::atomic<bool> cancel{false};
};

TCopyFetch::TCopyFetch(QObject* parent) : QObject(parent) {}

TCopyFetch::~TCopyFetch()
{
    Cancel();
}

void TCopyFetch::Start(TScanItem* item, std::function<void(TScanItem*)> done)
{
    Cancel();
    auto run = std::make_shared<sRun>();
    run_ = run;
    item_ = item;
    done_ = std::move(done);
    // The object outlives the thread: its destruction waits for it, and
    // the end posted to it goes with it.
    thread_ = std::thread([this, run, item] {
        try {
            CacheFile4Analysis(item, true, &run->cancel, kSlotWaitMs);
        } catch (const ExceptionEx&) {
            // A failed copy is logged where it failed; the window shows no picture.
        } catch (const std::exception& e) {
            LogAdd(kUnit, __LINE__, QStringLiteral("Start"), QString::fromLocal8Bit(e.what()), eLogLevel::Error,
                   FileNameForLog(item->ToText(2)));
        }
        QMetaObject::invokeMethod(this, [this, run] { Ended(run); }, Qt::QueuedConnection);
    });
}

void TCopyFetch::Cancel()
{
    if (!thread_.joinable())
        return;
    // The tool is ended within a few milliseconds of the flag.
    run_->cancel.store(true);
    thread_.join();
    run_.reset();
    done_ = nullptr;
}

void TCopyFetch::Ended(const std::shared_ptr<sRun>& run)
{
    // The end of a fetch cancelled since is nobody's news.
    if (run != run_ || !thread_.joinable())
        return;
    thread_.join();
    run_.reset();
    const auto done = std::exchange(done_, nullptr);
    if (done)
        done(item_);
}

// --- The waiting window ------------------------------------------------------------------

void TfCopyWait::Run(QWidget* parent, TScanItem* item, std::function<void(TScanItem*)> then)
{
    auto* window = new TfCopyWait(parent, item, std::move(then));
    // Over its parent, which keeps its events: nothing waits for the fetch.
    window->open();
}

TfCopyWait::TfCopyWait(QWidget* parent, TScanItem* item, std::function<void(TScanItem*)> then) : QDialog(parent)
{
    setObjectName(QStringLiteral("fCopyWait"));
    auto* text = new QLabel(GetLangText(18200), this);
    text->setObjectName(QStringLiteral("lCopyWait"));
    auto* cancel = new QPushButton(GetLangText(124), this);
    cancel->setObjectName(QStringLiteral("bCopyWaitCancel"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(cancel, 0, Qt::AlignHCenter);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Closed in any way: its fetch stopped at once, the window gone.
    connect(this, &QDialog::finished, this, [this] {
        fetch_.Cancel();
        deleteLater();
    });
    fetch_.Start(item, [this, then = std::move(then)](TScanItem* ready) {
        accept();
        if (then)
            then(ready);
    });
}
