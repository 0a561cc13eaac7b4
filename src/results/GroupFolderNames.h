#pragma once

// Folder names for the groups of a result page, built from properties of
// each group's first visible file: the criteria the user ticks, in the
// user's order, each written between an opening and a closing text, behind
// a prefix. One line per shown group, in the grid's row order; the file job
// puts each file into the destination folder, then its group's line, then
// the file's own name. Only text is built here: no file is touched.
//
// A line is joined to the destination as text, destination + "/" + line,
// never resolved as a path of its own: with every field its own folder
// level, an empty first field makes a line that begins with "/", and an
// empty field in the middle an empty level, both harmless once joined.
//
// Every value comes from a user's file (names, camera models, tags) and is
// made safe before it joins a line: "/" and NUL become "%", and once the
// line is built a folder level "." or ".." becomes "%" or "%%", so that a
// line never names a folder outside the destination. Escaped bytes of names
// that are not UTF-8 are kept as they are.
//
// Thread-safety: main thread only (the groups belong to the grid).

#include <cstdint>
#include <vector>

#include <QString>
#include <QStringList>

class TGroupItems;
class TItemStates;
class TScanItem;

// The criteria a folder name can be made of, numbered as the dialog tags
// its check boxes.
namespace eFolderNameKind {
enum : std::int32_t
{
    GroupId = 0,
    FileName = 1,
    FileExt = 2,
    FilePath = 3,
    Day = 4,
    Period = 5,
    FileSize = 6,
    AspectRatio = 7,
    Dimensions = 8,
    Orientation = 9,
    Codec = 10,
    Duration = 11,
    Bitrate = 12,
    Model = 13,
    MetadataDay = 14,
    MetadataPeriod = 15,
    Location = 16,
    Fps = 17,
    SampleRate = 18,
    Title = 19,
    Album = 20,
    Artist = 21,
    Genre = 22,
    Comment = 23,
    Year = 24,
    Count = 25
};
}

// How the fields of a line are joined.
struct sFolderNaming
{
    QString prefix;  // in front of every line, never shortened
    QString opening; // before every field
    QString closing; // after every field
    bool dropLast = false; // the last character of the fields part goes
};

// The naming of the dialog's state. One subfolder: the prefix, and a
// delimiter of one character closes every field (the last one dropped), of
// two characters encloses every field, of none or more than two joins the
// fields as they are. N subfolders: no prefix, every field its own folder
// level.
sFolderNaming MakeFolderNaming(bool nSubFolders, const QString& prefix, const QString& delimiter);

// The line of one group. item: the group's first visible file, or null when
// it has none (then the line is the prefix and the group number in "%.6d"
// between opening and closing). groupNumber: the group's place in the
// grid's shown groups, from 1. kinds: eFolderNameKind values in the user's
// order; a kind that does not apply to the file gives an empty field, its
// opening and closing still written.
QString MakeGroupFolderName(const TScanItem* item, std::int32_t groupNumber, const std::vector<std::int32_t>& kinds,
                            const sFolderNaming& naming);

// Appends one line per group of the list (the grid's shown groups), in list
// order, each from the group's first visible file by the results' states.
void BuildGroupFolderNames(const TItemStates& states, const std::vector<TGroupItems*>& groups,
                           const std::vector<std::int32_t>& kinds, const sFolderNaming& naming, QStringList& lines);
