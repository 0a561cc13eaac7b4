#pragma once

// The state of the keyboard's modifier keys and the mouse buttons, asked with
// the program's virtual-key numbers. Main thread only (it asks the GUI).

// VK_SHIFT, VK_CONTROL, VK_MENU (Alt), their left and right forms, the Windows
// keys (Meta), Escape and the three mouse buttons; any other key reads as up,
// and all of them do without a GUI application. The system tells only the
// modifiers and the buttons: Escape is followed through the key events the
// application delivers, from the first call of IsKeyDown or
// TrackKeyboardState on.
constexpr int VK_LBUTTON = 0x01;
constexpr int VK_RBUTTON = 0x02;
constexpr int VK_MBUTTON = 0x04;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_LWIN = 0x5B;
constexpr int VK_RWIN = 0x5C;
constexpr int VK_LSHIFT = 0xA0;
constexpr int VK_RSHIFT = 0xA1;
constexpr int VK_LCONTROL = 0xA2;
constexpr int VK_RCONTROL = 0xA3;
constexpr int VK_LMENU = 0xA4;
constexpr int VK_RMENU = 0xA5;

bool IsKeyDown(int virtualKey);
// Starts following the keys the system does not tell (a window that will ask
// calls it when it is made).
void TrackKeyboardState();

// The whole wheel notches that a turn of the wheel completes. rest gathers
// the angle (in eighths of a degree, 120 a notch) of the turns that did not
// make a notch yet, as a touchpad sends them; a turn the other way starts
// afresh. Positive notches turn away from the user (up).
int TakeWheelNotches(int& rest, int delta);
