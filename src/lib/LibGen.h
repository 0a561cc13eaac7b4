#pragma once

// The general helpers: free functions shared by every subsystem. Each topic
// lives in its own LibGen*.h; including this header gives them all.
//
// Log entries and exceptions name the program's unit and its line, not
// today's file: a reader of a log finds the code through this table, the
// one place that maps them. Units not listed log under their file's name
// ("ThreadPause.cpp", "MemoryMappedFile.cpp", "Logs.cpp" ...).
//
//   unit in the log   today's files
//   "LibGen.cpp"      widgets/LibGenControls.cpp, lib/LibGenFastTrigo.cpp,
//                     lib/LibGenFileSystem.cpp,
//                     lib/LibGenMarkers.cpp, lib/LibGenNetServers.cpp,
//                     lib/LibGenShell.cpp, lib/LibGenUsersRights.cpp
//   "LibClass.cpp"    lib/LibClassWildcards.cpp
//   "Registry"        platform/Registry.cpp
//   "DBLite"          dblite/DBLite.cpp, dblite/DBLiteMap.cpp
//   "DBLiteDesc"      dblite/DBLiteDesc.cpp
//   "IdCards"         media/IdCards.cpp
//   "MetadataAudio"   media/MetadataAudio.cpp, media/MetadataAudioId3.cpp,
//                     media/MetadataAudioVorbis.cpp
//   "InitExe"         startup/InitExe.cpp
//   "Crc3264.cpp", "Murmurhash3.cpp", "Xxhash.cpp"
//                     their own files, and lib/FileHashWalk.cpp, which
//                     raises their coverage errors under their names

#include "lib/LibGenByteStrings.h"
#include "lib/LibGenCanvas.h"
#include "lib/LibGenConversions.h"
#include "lib/LibGenDateTexts.h"
#include "lib/LibGenDynFunctions.h"
#include "lib/LibGenEnclosed.h"
#include "lib/LibGenFastTrigo.h"
#include "lib/LibGenFileSystem.h"
#include "lib/LibGenInput.h"
#include "lib/LibGenMarkers.h"
#include "lib/LibGenNetServers.h"
#include "lib/LibGenPaths.h"
#include "lib/LibGenProgramHelpers.h"
#include "lib/LibGenShell.h"
#include "lib/LibGenSizeTexts.h"
#include "lib/LibGenSysMessages.h"
#include "lib/LibGenSystemFolders.h"
#include "lib/LibGenTextNormalize.h"
#include "lib/LibGenUsersRights.h"
