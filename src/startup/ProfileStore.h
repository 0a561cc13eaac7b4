#pragma once

// Named search profiles as the settings store keeps them, with no window:
// key "Profiles" of the program's key, one subkey a profile, each value
// named after the window's control it belongs to. "DefaultProfile" names the
// profile of the start; "LoadDirs" in a profile's key tells whether loading
// it also restores its folders.
//
// A save never loses the previous profile: every value is converted first,
// then written to a staging key beside "Profiles" (with the values of the
// old key that the save does not write, such as "LoadDirs"), which then
// takes the old key's place in one transaction. A staging key left by a save
// that was cut short is deleted at the next start.
//
// A reader takes a profile's values one by one, each by its name, and asks
// StoredValueMismatch why one cannot be read; what a value means is the
// reader's (the window's profiles, the option table).
// Thread-safety: as the settings store (platform/Registry.h).

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

class TRegistry;

// One value of a profile: a number or a text.
struct sProfileValue
{
    QString name;
    bool isText = false;
    std::int32_t number = 0;
    QString text;
};
using TProfileValues = std::vector<sProfileValue>;

// What a value that could not be taken holds, and what its reader takes
// there, for a message in the user's language (a reason says it in the
// log's words).
struct sValueMismatch
{
    std::uint32_t heldKind = 0;  // the store's type of the value; 0: it cannot be read
    std::int32_t heldNumber = 0; // what it holds, an integer
    QString heldText;            // what it holds, a text
    bool textExpected = false;
    bool rangeExpected = false;  // a whole number from minimum to maximum, else any whole number
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
};

// Why a load did not take the profile whole: no such profile, or the first
// value it found damaged (which took its default, as the rest was read).
struct sProfileLoadFailure
{
    bool keyMissing = false;
    QString value;
    QString reason;
    sValueMismatch mismatch;
};

// The value of a profile that tells whether its folders load with it, and
// the folders' list.
inline constexpr char kProfileLoadDirs[] = "LoadDirs";
inline constexpr char kProfileLoadPathsList[] = "LoadPathsList";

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

// Writes the values as the profile of the name, through the staging key;
// loadDirs, when given, is written as "LoadDirs". An empty name writes
// nothing. A name that cannot be a key name, or a failing store, throws
// ERegistryException, the previous profile kept whole.
void WriteProfileValues(const QString& name, const TProfileValues& values,
                        std::optional<std::int32_t> loadDirs = std::nullopt);
// Deletes the profile's key; true when that did not succeed.
bool DeleteProfile(const QString& name);
// Deletes the staging key a save cut short left; true when there was one.
bool DeleteUnfinishedProfileSave();

// Opens the profile's key for reading (the name without regard to case);
// false when there is no such profile or the name cannot be a key name.
bool OpenProfileKey(TRegistry& reg, const QString& name);
// Why the value of the key reg has open cannot be read as an integer (or,
// with text, as a text): "missing", "an integer expected, a text found" ...;
// empty when it can.
QString StoredValueMismatch(TRegistry& reg, const QString& name, bool text);
// The Warning entry of a profile that is not there.
void LogProfileNotLoaded(const QString& profile, const sProfileLoadFailure& failure);
// What the key reg has open holds under name: its type and an integer's or
// a text's value (the held half of a mismatch); type 0 when it cannot be
// read.
sValueMismatch StoredValueHeld(TRegistry& reg, const QString& name);
