#include "platform/WinMessages.h"

#include <mutex>
#include <unordered_map>

#include <QCoreApplication>
#include <QObject>

#include "platform/WinError.h"

namespace {

// The live receivers by handle. A post looks its receiver up and queues the
// event under the same lock that a dying receiver takes to withdraw, so no
// event is ever queued to an object that is being destroyed.
struct sReceivers
{
    std::mutex lock;
    std::unordered_map<std::uint64_t, QObject*> byHandle;
    std::uint64_t nextHandle = 1;
};

// Never destroyed: a detached timer thread may still post while the process exits.
sReceivers& Receivers()
{
    static sReceivers* receivers = new sReceivers;
    return *receivers;
}

HWND RegisterReceiver(QObject* receiver)
{
    sReceivers& r = Receivers();
    std::lock_guard<std::mutex> guard(r.lock);
    const std::uint64_t handle = r.nextHandle++;
    r.byHandle.emplace(handle, receiver);
    return HWND{handle};
}

} // namespace

TWinMessageEvent::TWinMessageEvent(unsigned msg, WPARAM wParam, LPARAM lParam, TPayloadDeleter deleter)
    : QEvent(static_cast<QEvent::Type>(msg))
    , wParam_(wParam)
    , lParam_(lParam)
    , deleter_(deleter)
{
}

TWinMessageEvent::~TWinMessageEvent()
{
    if (deleter_ != nullptr)
        deleter_(wParam_, lParam_);
}

TMsgWindow::TMsgWindow(QObject* receiver)
    : handle_(RegisterReceiver(receiver))
{
}

TMsgWindow::~TMsgWindow()
{
    sReceivers& r = Receivers();
    std::lock_guard<std::mutex> guard(r.lock);
    r.byHandle.erase(static_cast<std::uint64_t>(handle_));
    // Messages already queued stay with the object; they are deleted with it,
    // and their payloads freed, unless it handles them first.
}

bool PostMessage(HWND hWnd, unsigned msg, WPARAM wParam, LPARAM lParam)
{
    return PostMessageOwned(hWnd, msg, wParam, lParam, nullptr);
}

bool PostMessageOwned(HWND hWnd, unsigned msg, WPARAM wParam, LPARAM lParam, TPayloadDeleter deleter)
{
    if (msg < unsigned(QEvent::User) || msg > unsigned(QEvent::MaxUser)) {
        if (deleter != nullptr)
            deleter(wParam, lParam);
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    auto* event = new TWinMessageEvent(msg, wParam, lParam, deleter);
    {
        sReceivers& r = Receivers();
        std::lock_guard<std::mutex> guard(r.lock);
        const auto it = r.byHandle.find(static_cast<std::uint64_t>(hWnd));
        if (it != r.byHandle.end()) {
            QCoreApplication::postEvent(it->second, event);
            return true;
        }
    }
    delete event; // frees the payload, outside the lock
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
}
