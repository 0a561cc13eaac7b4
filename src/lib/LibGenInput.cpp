#include "lib/LibGenInput.h"

#include <QGuiApplication>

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
    case VK_LBUTTON: return QGuiApplication::mouseButtons().testFlag(Qt::LeftButton);
    case VK_RBUTTON: return QGuiApplication::mouseButtons().testFlag(Qt::RightButton);
    case VK_MBUTTON: return QGuiApplication::mouseButtons().testFlag(Qt::MiddleButton);
    default: return false;
    }
}
