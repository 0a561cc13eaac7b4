#include "lib/LibGenInput.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>

namespace {

// Follows the keys the system's modifier state leaves out, as the
// application delivers their presses and releases.
class TKeyStateTracker : public QObject
{
public:
    bool escapeDown = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
            const auto* key = static_cast<const QKeyEvent*>(event);
            // An auto-repeated key sends releases while it is held.
            if (key->key() == Qt::Key_Escape && !key->isAutoRepeat())
                escapeDown = type == QEvent::KeyPress;
        } else if (type == QEvent::ApplicationDeactivate) {
            // The release may go to another program.
            escapeDown = false;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Made once for the application, and goes with it. Main thread.
TKeyStateTracker* Tracker()
{
    static QPointer<TKeyStateTracker> tracker;
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app == nullptr)
        return nullptr;
    if (tracker == nullptr) {
        tracker = new TKeyStateTracker();
        tracker->setParent(app);
        app->installEventFilter(tracker);
    }
    return tracker;
}

} // namespace

void TrackKeyboardState()
{
    Tracker();
}

bool IsKeyDown(int virtualKey)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
    switch (virtualKey) {
    case VK_SHIFT: case VK_LSHIFT: case VK_RSHIFT: return mods.testFlag(Qt::ShiftModifier);
    case VK_CONTROL: case VK_LCONTROL: case VK_RCONTROL: return mods.testFlag(Qt::ControlModifier);
    case VK_MENU: case VK_LMENU: case VK_RMENU: return mods.testFlag(Qt::AltModifier);
    case VK_LWIN: case VK_RWIN: return mods.testFlag(Qt::MetaModifier);
    case VK_ESCAPE: {
        const TKeyStateTracker* tracker = Tracker();
        return tracker != nullptr && tracker->escapeDown;
    }
    case VK_LBUTTON: return QGuiApplication::mouseButtons().testFlag(Qt::LeftButton);
    case VK_RBUTTON: return QGuiApplication::mouseButtons().testFlag(Qt::RightButton);
    case VK_MBUTTON: return QGuiApplication::mouseButtons().testFlag(Qt::MiddleButton);
    default: return false;
    }
}

int TakeWheelNotches(int& rest, int delta)
{
    constexpr int kNotch = 120;
    if ((rest > 0 && delta < 0) || (rest < 0 && delta > 0))
        rest = 0;
    rest += delta;
    const int notches = rest / kNotch;
    rest -= notches * kNotch;
    return notches;
}
