#pragma once

// The system's text for an error code, and a window message posted after a
// delay without the caller waiting. No state; safe on any thread.

#include <QString>

#include "platform/WinMessages.h"

// The English text of an error number of the platform layer, for every
// language asked (languageId 0 included); a trailing CR LF is removed. An
// error without a text gives the empty text. Never throws.
QString GetSystemErrorText(int errorCode, int languageId);

// delayMs 0 (or less): posts at once and returns the post's success.
// Otherwise returns true at once and a one-tick timer thread posts the
// message once after the delay, then frees itself; a receiver gone by then
// receives nothing. Never throws: false when the timer cannot be started.
bool PostMessageDelayed(HWND window, unsigned msg, WPARAM wParam, LPARAM lParam, int delayMs);
