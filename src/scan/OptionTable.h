#pragma once

// Every option of a search and every value of the settings pages, one row
// each: its name in its store, how it is kept, the window's control that
// shows it, its range, its default and the field of sSearchOptions it
// becomes (none for a setting the search never reads). The rows are in the
// order of their stores: the "Controls" values in the order of the load,
// the "ParamsExpert" values in the order of the load, a profile's values in
// the order a save writes them, then the options the window derives from
// elsewhere (no store, no control).
//
// The engine never sees a widget: a control is named by its object name.
// A row with a field takes its default from sSearchOptions's initialisers,
// so DefaultSearchOptions() is every default at once; a row without one
// carries its own.
//
// Thread-safety: the table is constant; the functions touch only what they
// are given.

#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include <QAnyStringView>
#include <QString>
#include <QStringView>

#include "scan/SearchOptions.h"

// How a value is kept and shown.
enum class eOptionKind : std::uint8_t {
    Flag,        // check box, speed button, toggle switch: 1 or 0
    Index,       // drop-down item index, minimum .. maximum
    Number,      // edit holding a whole number as text, kept as a number
    UpDown,      // "e" edit with its "ud" up-down: the up-down's position
    EditNumber,  // "e" edit whose number is kept, applied as the up-down's position
    Text,        // an edit's, a combo box's or a memo's text
    ScanMode,    // the mode, minimum .. maximum
    Sensibility, // the slider's tick: 0 the top, the highest level
    Folders,     // the ticked folders of the source tree
};

// Where a value is kept: the settings store's "Controls" or "ParamsExpert"
// key, a profile's key, or nowhere (derived by the window).
enum class eOptionStore : std::uint8_t { None, Controls, ParamsExpert, Profile };

// A default the window computes when it applies it.
enum class eOptionDefault : std::uint8_t {
    None,
    StorageFolder,   // the storage folder of the user's profile
    Today,           // today's date in the date format
    FilenamePresets, // the masks' preset list, its first item chosen
};

// What a text row's text must be for the search to convert it.
enum class eOptionText : std::uint8_t {
    Any,
    WholeNumber, // a size filter's bound
    Date,        // a date filter's date, in the options' date format
};

// The field of sSearchOptions a row becomes.
using TOptionRef = std::variant<bool*, std::int32_t*, QString*>;

// How a member of the options reaches the scan parameters and the
// criteria of a search (MakeScanRecords).
using TOptionApply = void (*)(const sSearchOptions&, sScanParams&, sCriteria&);

// How a row reaches its field: the field itself, and the member of the
// record it is or belongs to (a criterion's box, up-down and unit list
// belong to the criterion's row), by which a member without a row shows.
// apply carries the member into the search's records, a plain copy or a
// conversion; it is null for a setting the search never reads and for a
// value another row's apply reads along (a criterion's up-down and unit
// list with its box, a filter's texts and inverse box with its switch, the
// thread count's and the media sub-groups' values, which MakeScanRecords
// combines itself).
struct sOptionField
{
    TOptionRef (*ref)(sSearchOptions&);
    const void* (*member)(const sSearchOptions&);
    TOptionApply apply = nullptr;
};
using TOptionField = const sOptionField*;

// The kinds of search, a bit each: identical files (mode 0), and images,
// videos and audio in a search of similar media (mode 1).
namespace eSearchKind {
enum : std::uint8_t {
    Identical = 1,
    Images = 2,
    Videos = 4,
    Audio = 8,
    Media = Images | Videos | Audio,
    Any = Identical | Media,
};
}

// The kinds the options search: identical files in mode 0, each media kind
// chosen in mode 1, none in mode 2 (media compared as files).
std::uint8_t SearchedKinds(const sSearchOptions& options);

// A flag of the headless driver (tools/driver) that sets its row: "--name"
// gives the row value, as its store keeps it; help is what --help says.
// Rows may share a flag (one of each kind of search it counts in): it sets
// each of them whose kind is searched.
struct sOptionFlag
{
    const char* name;
    std::int32_t value;
    const char* help;
};

struct sOptionRow
{
    // Its value's name in its store (a profile's values are named after
    // their controls).
    const char* name;
    eOptionKind kind;
    eOptionStore store;
    // The window's control; null for the options derived elsewhere and for
    // the mode, the slider and the folders, which the window shows in panels
    // of its own.
    const char* control;
    // The control whose enabled state the search reads too: the option
    // counts only while it is enabled (a criterion's box, a media kind's
    // label); null for the others.
    const char* enabledBy;
    // An index's list, a mode's range, an up-down's range, the numbers a
    // number edit of the search takes.
    std::int32_t minimum;
    std::int32_t maximum;
    // The default of a row without a field.
    std::int32_t defaultNumber;
    const char* defaultText;
    eOptionDefault computed;
    // Null: a setting the search never reads.
    TOptionField field;
    // The row that must be on for this one to reach the search (the box of
    // an up-down, the switch of a filter's text), or null.
    const char* needs;
    // The driver's flag that sets it, or null.
    const sOptionFlag* flag = nullptr;
    // What its text must be, for a text row the search converts.
    eOptionText text = eOptionText::Any;
    // The kinds of search its value counts in (eSearchKind): its driver's
    // flag is refused in a search of none of them. Any for the rows without
    // a flag.
    std::uint8_t searched = eSearchKind::Any;
};

// A value as a store keeps it: a number or a text.
struct sOptionValue
{
    bool isText = false;
    std::int32_t number = 0;
    QString text;

    bool operator==(const sOptionValue&) const = default;
};

// The levels of the sensitivity slider, 0 .. kSensibilityTicks - 1.
inline constexpr std::int32_t kSensibilityTicks = 7;

std::span<const sOptionRow> OptionRows();
// The row of that name in that store, or null.
const sOptionRow* FindOptionRow(eOptionStore store, QStringView name);

// The row of that name, in whichever store, whose field the search reads;
// null when none.
const sOptionRow* FindSearchOptionRow(QStringView name);
// Sets the search option "Name=value" names: its row's value as its store
// keeps it, a whole number (decimal digits with an optional sign, nothing
// else) within the row's range or, for a text row, the text. No row of the
// search by that name, or a value that is not such a number, gives false,
// the options unchanged and reason saying why ("a whole number from 0 to 10
// expected").
bool SetOptionFromText(QStringView nameValue, sSearchOptions& options, QString* reason = nullptr);

// The numbers a row's store holds for it: a flag 0 or 1, a list's items, a
// mode's range, an up-down's positions, a number edit's range, the
// slider's ticks. A text row holds none: {0, 0}.
struct sOptionRange
{
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
};
sOptionRange OptionValueRange(const sOptionRow& row);

// The rows of a store in the order of the table: a settings key's in the
// order of its load, a profile's in the order a save writes them.
std::vector<const sOptionRow*> StoreRows(eOptionStore store);
// A profile's rows in the order a save writes them.
std::vector<const sOptionRow*> ProfileRows();
// A profile's rows in the order a load reads them: the video duration's
// tolerance before the codec box, and without the folders, which come last,
// after "LoadDirs".
std::vector<const sOptionRow*> ProfileLoadRows();

// Which options count. A box is read as off while the control it is
// enabled by (its row's enabledBy) is disabled, and the value a box
// switches reaches the search only while its box is on (its row's needs):
// MakeScanRecords reads a criterion's tolerance only with its box ticked.
// Whether the window's control of that name is enabled with these options:
// the media kinds' labels and buttons in the media modes alone; the size
// criterion's box in mode 0 without the same-content box, in mode 1 below
// the highest level, always in mode 2; any other control always.
bool OptionControlEnabled(QAnyStringView control, const sSearchOptions& options);
// Each box of the options whose control the rule above disables is off, as
// the window reads it.
void ApplyEnablingRules(sSearchOptions& options);

// The options of a search as nobody changed them.
sSearchOptions DefaultSearchOptions();

// The row's value in the options as its store keeps it: a flag 1 or 0, the
// sensitivity as the slider's tick, an edit's number text as its number (a
// text that does not convert raises EConvertError). A row without a field
// gives its default (a computed one as the empty text).
sOptionValue OptionValue(const sOptionRow& row, const sSearchOptions& options);
// The row's default as its store keeps it.
sOptionValue DefaultOptionValue(const sOptionRow& row);
// Whether the row's store may hold the value: of the row's type, a number
// within OptionValueRange (a flag 0 or 1, a list's index, a mode, an
// up-down's position, the slider's tick, a number edit's range), any text.
// A value stored and a value a script gives are held to this one range.
// Else false and reason saying why: "no scan mode 3", "no item 4 in a list
// of 4", "a whole number from 0 to 10 expected, 11 found".
bool OptionValueFits(const sOptionRow& row, const sOptionValue& value, QString* reason = nullptr);
// Whether the row's text converts as the search converts it (its row's
// text form): a whole number, a date of the date format given (0
// dd/mm/yyyy, 1 yyyy/mm/dd, 2 mm/dd/yyyy); any text for the other rows.
// Else false and reason: "a whole number expected", "a whole number of 0 or
// more expected, -5 found" (a size), "a date dd/mm/yyyy expected".
bool OptionTextConverts(const sOptionRow& row, const QString& text, std::int32_t dateFormat,
                        QString* reason = nullptr);
// The first text of the options that the search converts (the sizes always,
// the dates while their switch is on) and that does not convert, as
// "name: reason"; empty when every one converts.
QString SearchTextFault(const sSearchOptions& options);
// Sets the row's field from a value as its store keeps it. A value that
// does not fit (OptionValueFits) is refused: false, the options unchanged
// and reason saying why. A row without a field takes nothing and gives
// true for a value that fits.
bool SetOptionValue(const sOptionRow& row, const sOptionValue& value, sSearchOptions& options,
                    QString* reason = nullptr);
