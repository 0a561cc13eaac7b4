#pragma once

// Paths of portable devices. The portable-device layer writes every path it
// gives out as "#" + device name + "/" + folder names + "/" + file name; no
// file-system path begins with "#", so the marker tells them apart. No state;
// safe on any thread.

#include <QString>

inline constexpr char16_t kWpdPathMarker = u'#';

// True when the path begins with the marker (case-sensitive); false for an
// empty path.
bool IsWpdPath(const QString& path);
