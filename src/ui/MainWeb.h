#pragma once

// What the update check and the installation statistic agree on with the
// web service, kept scrambled in the program file: the path of each request,
// the markers of the update answer's two fields (availability, then
// version; each closed by its "/" form) and the tag around the statistic's
// version. The requests themselves are members of the main window
// (MainWeb.cpp). No state; any thread.

#include <QString>

QString UpdateCheckPath();
QString UpdateAvailabilityMarker();
QString UpdateVersionMarker();
QString StatisticPath();
QString StatisticTag();
