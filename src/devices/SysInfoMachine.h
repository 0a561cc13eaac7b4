#pragma once

// The system's version as the program's Windows branches know it, the
// processor, the memory, the screen's scale and the computer's name (part of
// the unit SysInfo).
//
// Thread safety: no state; any thread.

#include <QString>

struct sProcessorFacts;

// 0x1000, the code of the current system version: every caller takes the
// branch it keeps for the newest system.
int GetWindowsVersionCode();
// The name of a version code: 0x2000 "Windows 11", 0x1000 "Windows 10",
// 0x801 "Windows 8.1", 0x800 "Windows 8", 0x401 "Windows 7 SP1", 0x400
// "Windows 7", 0x202, 0x201, 0x200 "Windows Vista" with " SP2", " SP1" or
// nothing, 0x103 ... 0x100 "Windows XP" likewise with " SP3" to nothing,
// "Windows ???" for any other; isServer appends " (Server)".
QString GetWindowsVersionName(int code, bool isServer);

// ByteSizeToStr of the available and of the total RAM, each followed by
// "Bytes.", joined by " / ": "5 GBytes. / 16 GBytes.".
QString GetAvailableRamText();

// The processor's name without blanks at its ends + ", " + its base clock
// (ByteSizeToStr1000 with 2 decimals, then "Hz") + " SSE2=YES" or
// " SSE2=NO": "Intel(R) Core(TM) i7-7700 CPU @ 3.60GHz, 3.60 GHz SSE2=YES".
QString GetProcessorDescription();
QString ProcessorDescriptionOf(const sProcessorFacts& facts);

// 1.0: Qt scales by itself, and nothing may be scaled twice.
float GetDpiScaleFactor();

// The host name up to its first dot, at most 15 characters (a NetBIOS
// name's length); empty when the system does not tell it.
QString GetComputerNameText();
QString ComputerNameOf(const QString& hostName);
