#pragma once

// The program's settings as the store keeps them below the program key:
// whether some are stored, reading them all, removing them. The start-up's
// settings step (startup/InitExe.h) reads, resets and writes them; a run
// without the window (the headless driver) only reads them, and links none
// of the start-up's services with them.
//
// Thread safety: main thread only, as the program's settings.

#include <QString>
#include <QStringList>

// The program key the settings are stored under.
QString SettingsKey();

// The settings are stored when the program key holds "Version" or one of the
// settings' subkeys; other parts of the program keep keys of their own there.
bool SettingsStored();

// Removes the settings' own value and subkeys, nothing else: the user's
// search profiles, the pairs marked as never similar, the crash records and
// the other keys below the program key stay. True when none is left.
bool DeleteStoredSettings();

// Reads every stored setting into the program's settings; a failure raises
// ERegistryException, another version ExceptionEx. In a store started over
// after damage, what the damage took takes its default (the values named in
// the answer) and the rest is read; a version lost with it counts as the
// current one.
QStringList ReadStoredSettings();

// The settings from the store as RegistryLoadStep1 fills them, without
// writing the store: the full defaults, then the stored settings when the
// store holds some of the current version; when they cannot be read, the
// full defaults again and false. Not a numbered step, nothing logged: for a
// run without the window (the headless driver).
bool ReadStoredSettingsOnly();
