#pragma once

// The start file "vrx.ini": an optional maintenance switchboard in the start
// file's folder (GetStartFilePath). Its one section, named from the program
// version and a salt (GetStartFileSection), holds numbered keys that wipe the
// settings, the working folder or the media libraries' folders before
// anything uses them, and switches read later in the run (plain log, log
// level, debug mode, crash mode). Nothing in the program writes it.
//
// Thread safety: ReadStartFile runs once on the main thread before any other
// thread exists; the record is read-only afterwards.

#include <cstdint>

#include <QString>

struct TStartFileOptions
{
    bool StartFileFound = false;
    bool ValidSection = false; // the section exists and holds a key
    QString FileContent;       // the whole text, for the start-up log
    bool RegistryDelete = false; // "7196"
    bool PgmDataDelete = false;  // "7263"
    bool AppDataDelete = false;  // "7319"
    bool LogNoCrypt = false;     // "3960"
    std::int32_t LogLevel = -1;  // "3483"; -1: the logger's default index
    bool DebugMode = false;      // "5397"
    bool CrashMode = false;      // "9620"
};

extern TStartFileOptions gStartFileOptions;

// Fills gStartFileOptions from the start file, then performs the deletions
// it asks for, best effort and in this order: the program's settings key
// (whole), the working folder, the default and the alternative media-library
// folders. Without the file, or without the section, nothing changes. A file
// that exists but cannot be read raises EFOpenError.
void ReadStartFile();

// The record as the start-up log shows it: "StartFileFound=" 0 or 1 and a
// tab; when the file was found, each further field as "Name (key)=" and its
// decimal value on a line, then "File Content:" and the file's text.
QString DumpStartFileOptions();
