#pragma once

// Posted window messages. The program's threads reach its windows only by
// posting a message (a number from WM_USER up, with wParam and lParam); here a
// message is an event posted to the receiving object, whose type() is the
// message number, and it is handled on the receiver's thread (the main thread).
//
// A receiver is any QObject that owns a TMsgWindow: the TMsgWindow gives it a
// window handle for as long as it lives. A post to a handle whose receiver is
// gone fails quietly (false, ERROR_INVALID_WINDOW_HANDLE); handles are never
// reused, so a stale one cannot reach another receiver.
//
// All functions may be called from any thread.

#include <cstdint>
#include <memory>

#include <QEvent>

class QObject;

// Names a live receiver; HWND{} is no window.
enum class HWND : std::uint64_t {};

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;

constexpr unsigned WM_USER = 1024;

// Frees a payload carried in wParam/lParam that nobody took.
using TPayloadDeleter = void (*)(WPARAM wParam, LPARAM lParam);

// The event of one posted message. A payload posted with a deleter belongs to
// the event until the handler takes it, so a message that is never delivered
// (receiver destroyed, application gone) still frees what it carries.
class TWinMessageEvent : public QEvent
{
public:
    TWinMessageEvent(unsigned msg, WPARAM wParam, LPARAM lParam, TPayloadDeleter deleter = nullptr);
    ~TWinMessageEvent() override;

    TWinMessageEvent(const TWinMessageEvent&) = delete;
    TWinMessageEvent& operator=(const TWinMessageEvent&) = delete;

    unsigned Msg() const { return static_cast<unsigned>(type()); }
    WPARAM WParam() const { return wParam_; }
    LPARAM LParam() const { return lParam_; }

    // The handler owns the payload from here on.
    void ReleasePayload() { deleter_ = nullptr; }

    // For a payload posted with PostMessageOwned<T>: takes it as the object it is.
    template <class T>
    std::unique_ptr<T> TakePayload()
    {
        ReleasePayload();
        return std::unique_ptr<T>(reinterpret_cast<T*>(wParam_));
    }

private:
    WPARAM wParam_;
    LPARAM lParam_;
    TPayloadDeleter deleter_;
};

// Gives its QObject a window handle while it lives. Make it a member of the
// receiving object, so the handle is withdrawn before the object goes.
// Thread-safe: Handle() may be read from any thread.
class TMsgWindow
{
public:
    explicit TMsgWindow(QObject* receiver);
    ~TMsgWindow();

    TMsgWindow(const TMsgWindow&) = delete;
    TMsgWindow& operator=(const TMsgWindow&) = delete;

    HWND Handle() const { return handle_; }

private:
    const HWND handle_;
};

// Message numbers are those of the program (WM_USER + N); a number outside
// the range of application event types (1000 to 65535) is refused with
// ERROR_INVALID_PARAMETER.
bool PostMessage(HWND hWnd, unsigned msg, WPARAM wParam, LPARAM lParam);

// As PostMessage; the deleter frees the payload when the message is never
// handed to a handler that releases it, and at once when the post fails.
bool PostMessageOwned(HWND hWnd, unsigned msg, WPARAM wParam, LPARAM lParam, TPayloadDeleter deleter);

// Posts an object in wParam; the handler takes it with TakePayload<T>().
template <class T>
bool PostMessageOwned(HWND hWnd, unsigned msg, std::unique_ptr<T> payload, LPARAM lParam)
{
    TPayloadDeleter deleter = [](WPARAM wParam, LPARAM) { delete reinterpret_cast<T*>(wParam); };
    return PostMessageOwned(hWnd, msg, reinterpret_cast<WPARAM>(payload.release()), lParam, deleter);
}
