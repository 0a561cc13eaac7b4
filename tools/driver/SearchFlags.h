#pragma once

// The driver's flags that choose its search and set the search's options:
// the kind of search (--images, --videos, --audio, --properties, --archives,
// --archives-all, --folders), its level (--sensitivity), the flags the
// option table's rows name (scan/OptionTable.h: --rotations, --negatives,
// --durations, --system-folders, --exhaustive ...), the tests' --crash-on,
// and "--option Name=value" for any option of the search by its row's name,
// its value as its store keeps it (may be repeated; the last one of a name
// wins). Each switch that belongs to some kinds of search (a row's flag by
// its row's kinds, the driver's own by theirs) is refused in a search of
// none of them.

#include <cstdint>

#include <QCommandLineParser>
#include <QString>

#include "platform/FileNameCodec.h"
#include "scan/OptionTable.h"
#include "scan/SearchOptions.h"

// The highest level --sensitivity gives: the media pools search at 0 to 5;
// the slider's top tick, level 6, compares media as identical files.
inline constexpr std::int32_t kHighestMediaLevel = kSensibilityTicks - 2;

// A value given on the command line as one line of standard error shows
// it, as every name the driver prints: a control character as its escape
// ("\n" for a line feed, "\u0085" for the next line), a format character
// too ("\u202e", "\U000e0041" beyond the first plane), a backslash
// doubled, a byte that is not UTF-8 as "\xhh" (OneLineName), so that the
// value reads back to its bytes, no reader of lines finds a line end in it
// and nothing in it shows another text.
inline QString OneLine(const QString& text)
{
    return OneLineName(text);
}

// Adds the flags to the parser.
void AddSearchFlags(QCommandLineParser& parser);

// The whole number given to the flag "--name": decimal digits with an
// optional sign and nothing else, from minimum to maximum; given more than
// once, each value is checked and the last one taken. Anything else gives
// false and error, one line naming the flag and the range: "--threads abc:
// a whole number from 0 to 1024 expected".
bool ReadNumberFlag(const QCommandLineParser& parser, const QString& name, std::int32_t minimum,
                    std::int32_t maximum, std::int32_t& value, QString* error);

// Sets the options from the flags the parser was given. own: the options
// are the driver's own, not a profile's: its baseline first (hidden files
// and folders and the sub-groups of same content left out, every criterion
// off, an identical-files search unless a media flag says otherwise), which
// the flags then change; a profile's options change only where a flag is
// given. The kind of search is the flags' and the named options' (a media
// kind named through "--option" is searched as its flag searches it, at
// the level --sensitivity gives); the media kinds combine, as in the
// window; a row's flag sets each row of it whose kind is searched; the
// options named win over what the flags set. Then the rules that disable
// boxes. Flags that exclude each other, a level that is not one of 0 to 5
// or without a media search, a switch without the kind of search it belongs
// to (--rotations and --negatives without images, --durations without
// videos or audio, --exhaustive and --crash-on without media, --properties,
// --folders and --folders-fast with media: the first given), and an
// "--option" that does not convert or that its row cannot hold give false
// and error, one line saying why ("--exhaustive: a media search (--images,
// --videos or --audio) expected").
bool ApplySearchFlags(const QCommandLineParser& parser, bool own, sSearchOptions& options, QString* error);
