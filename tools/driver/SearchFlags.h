#pragma once

// The driver's flags that choose its search and set the search's options:
// the kind of search (--images, --videos, --audio, --properties, --archives,
// --archives-all) and what it compares (--sensitivity, --rotations,
// --negatives, --durations), the flags the option table's
// rows name (scan/OptionTable.h: --system-folders, --exhaustive ...) and
// "--option Name=value" for any option of the search by its row's name, its
// value as its store keeps it (may be repeated; the last one of a name
// wins).

#include <QCommandLineParser>
#include <QString>

#include "scan/SearchOptions.h"

// Adds the flags to the parser.
void AddSearchFlags(QCommandLineParser& parser);

// Sets the options from the flags the parser was given. own: the options
// are the driver's own, not a profile's: its baseline first (hidden files
// and folders and the sub-groups of same content left out, every criterion
// off, an identical-files search unless a media flag says otherwise), which
// the flags then change; a profile's options change only where a flag is
// given. Then the rules that disable boxes. An "--option" that does not
// convert or that a row refuses gives false and error.
bool ApplySearchFlags(const QCommandLineParser& parser, bool own, sSearchOptions& options, QString* error);
