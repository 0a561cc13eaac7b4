#pragma once

// Named search profiles: the main window's whole search configuration (scan
// mode, media buttons, sensitivity, every criterion with its tolerance and
// unit, the filters and the ticked folders) kept under a name in the
// settings store, key "Profiles" of the program's key, one subkey a profile,
// each value named after its control. "DefaultProfile" names the profile of
// the start; "LoadDirs" in a profile's key tells whether loading it also
// restores its folders.
//
// A save never loses the previous profile: every value is read and converted
// first, then written to a staging key beside "Profiles" (with the values of
// the old key that the save does not write, such as "LoadDirs"), which then
// takes the old key's place in one transaction. A staging key left by a save
// that was cut short is deleted at the next start.
//
// A load reads the values in order, checks each and applies it at once; it
// stops at the first value missing, of another type or that no control can
// take (a mode or a list index that does not exist), keeping what it applied.
// Main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

class QAction;
class QMenu;
class TfMain;

// One value of a profile: a number or a text.
struct sProfileValue
{
    QString name;
    bool isText = false;
    std::int32_t number = 0;
    QString text;
};
using TProfileValues = std::vector<sProfileValue>;

// Where and why a load stopped.
struct sProfileLoadFailure
{
    bool keyMissing = false;
    QString value;
    QString reason;
};

// The key of the profiles, from the store's root.
QString ProfilesKeyPath();
// The staging key of a save, beside the profiles' key.
QString ProfileStagingKeyPath();

// The names of the profiles, sorted in the user's locale without regard to
// case. The profiles' key is made when missing.
void ListProfiles(QStringList& list);
// True when a profile has exactly this name.
bool ProfileExists(const QString& name);
// The store compares key names without case: "Alpha" and "ALPHA" are one
// profile.
bool SameProfileName(const QString& a, const QString& b);
// True when a profile has this name without regard to case.
bool ProfileNameTaken(const QString& name);
// A name the user may give a profile: not blank, no "\" (which would make
// a key path) and no control character.
bool IsValidProfileName(const QString& name);
// The profile's "LoadDirs"; none when the profile or the value is missing
// or not an integer.
std::optional<std::int32_t> ReadProfileLoadDirs(const QString& name);
// The text of "DefaultProfile" (empty when missing). With check, a text that
// names no profile, even without regard to case, gives the first profile.
QString GetDefaultProfile(bool check);
void SetDefaultProfile(const QString& name);
// The first name of the sorted list; empty without profiles.
QString GetFirstProfile();

// The window's values as a save writes them, in their order. An edit that
// holds no whole number throws EConvertError.
TProfileValues ReadProfileControls(const TfMain& main);
// Writes the values as the profile of the name, through the staging key;
// loadDirs, when given, is written as "LoadDirs". An empty name writes
// nothing. A name that cannot be a key name, or a failing store, throws
// ERegistryException, the previous profile kept whole.
void WriteProfileValues(const QString& name, const TProfileValues& values,
                        std::optional<std::int32_t> loadDirs = std::nullopt);
// ReadProfileControls, then WriteProfileValues: nothing is written when a
// control does not convert.
void SaveProfile(TfMain& main, const QString& name, std::optional<std::int32_t> loadDirs = std::nullopt);
// Loads the profile into the window; true when it failed (failure then says
// where and why, and a Warning is logged). UpdateScanConfig runs on every
// path.
bool LoadProfile(TfMain& main, const QString& name, sProfileLoadFailure* failure = nullptr);
// What the user is told of a load that failed: text 12028 for a profile
// that does not exist, else which value stopped it.
QString ProfileLoadFailureText(const QString& name, const sProfileLoadFailure& failure);
// Deletes the profile's key; true when that did not succeed.
bool DeleteProfile(const QString& name);
// Without any profile: "Profile 0" of the window's values, with "LoadDirs"
// 0, becomes the default one.
void CreateFirstProfile(TfMain& main);
// Deletes the staging key a save cut short left; true when there was one.
bool DeleteUnfinishedProfileSave();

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
// The name of the checked entry, or the empty text.
QString GetCheckedProfileName(const QMenu& menu);
// The entry at the zero-based index, or null.
QAction* GetProfileMenuItem(const QMenu& menu, int index);
