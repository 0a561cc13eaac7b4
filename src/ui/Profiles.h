#pragma once

// Named search profiles in the main window: the window's whole search
// configuration (scan mode, media buttons, sensitivity, every criterion with
// its tolerance and unit, the filters and the ticked folders) saved as a
// profile of the settings store (startup/ProfileStore.h, which keeps them
// and tells how), the profiles' menu, and a profile loaded into the window.
//
// A load reads each value by its name, checks it and applies it at once: a
// value missing (a profile saved before its row was added) gives its
// control the default; one damaged (of another type, or outside its row's
// range: a mode or a list index that does not exist, a box neither 0 nor 1,
// a position or a tick its control lacks) gives the default too and makes
// the load fail, with a Warning naming it; every other value and the
// folders are applied.
// Main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "startup/ProfileStore.h"

class QAction;
class QMenu;
class TfMain;
class TTreeEx;

// The window's values as a save writes them, in their order. An edit that
// holds no whole number throws EConvertError.
TProfileValues ReadProfileControls(const TfMain& main);
// ReadProfileControls, then WriteProfileValues: nothing is written when a
// control does not convert.
void SaveProfile(TfMain& main, const QString& name, std::optional<std::int32_t> loadDirs = std::nullopt);
// Loads the profile into the window; true when it is not there or a value
// was damaged (failure then says which, the first, and why; Warnings are
// logged). UpdateScanConfig runs on every path. A damaged value leaves the
// window holding no profile whole: no entry of the profiles menu stays
// checked, so that nothing saves it over a profile the user did not choose.
bool LoadProfile(TfMain& main, const QString& name, sProfileLoadFailure* failure = nullptr);
// What the user is told of a load that failed: text 12028 for a profile
// that does not exist, else which value stopped it, what it holds and what
// was expected.
QString ProfileLoadFailureText(const TfMain& main, const QString& name, const sProfileLoadFailure& failure);
// The value's control named as the window labels it (the text of its box
// or label, or of the row it belongs to); the value's name when it has
// none.
QString ProfileValueCaption(const TfMain& main, const QString& value);

// The folders' list of a profile: a line per folder ticked, then a line per
// folder left out of them, which "-" begins (a program that knows only the
// former finds no node for it). Lines end with "\r\n". A name that holds a
// line's end, or begins with "-" or a backslash, is written escaped: its
// line (after the "-" of a folder left out) begins with a backslash, which
// begins no path and so no older list's line, followed by the name with
// each backslash doubled, a carriage return as "\r" and a line feed as
// "\n". Every name reads back as it was, whatever bytes it holds (one that
// is not UTF-8 too), and an older list as it always did.
QString ProfileFoldersText(const TTreeEx& tree);
// The tree unticked, then the folders of such a list ticked and those left
// out unticked, outer folders first.
void ApplyProfileFolders(TTreeEx& tree, const QString& text);
// Without any profile: "Profile 0" of the window's values, with "LoadDirs"
// 0, becomes the default one.
void CreateFirstProfile(TfMain& main);

// Fills the menu with one radio entry per profile, in sorted order, none
// checked: the first ten captioned with the name, three blanks and
// "[Ctrl+" digit "]", the others with the name alone. Each entry holds its
// profile's exact name as its data; a click calls onClick with the entry.
void BuildProfilesMenu(QMenu& menu, const std::function<void(QAction*)>& onClick);
// The name in a caption: the text before the first "[Ctrl+" without the
// blanks and control characters at its end; else the caption.
QString ExtractProfileName(const QString& caption);
// The profile's name that an entry holds.
QString ProfileMenuItemName(const QAction& item);
// The first entry of exactly this name, or null.
QAction* FindProfileMenuItem(const QMenu& menu, const QString& name);
QAction* GetCheckedProfileMenuItem(const QMenu& menu);
// Leaves no entry checked: the window no longer holds a profile as saved.
void UncheckProfileMenu(QMenu& menu);
// The name of the checked entry, or the empty text.
QString GetCheckedProfileName(const QMenu& menu);
// The entry at the zero-based index, or null.
QAction* GetProfileMenuItem(const QMenu& menu, int index);
