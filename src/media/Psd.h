#pragma once

// The Photoshop document reader: the image size and bit depth of the file
// header, and every EXIF block among the image resources, handed in file
// order to the TIFF reader of a metadata record the caller owns. Reads no
// colour data, layers or image data. Logs nothing of its own.
//
// Two uses: the holder hands its file's bytes to AnalyseBuffer; the scan's
// image identification opens the file by path (Open, then Analyse) and takes
// Width, Height and Depth.
//
// Thread-safety: a reader belongs to one thread at a time.

#include <cstdint>
#include <memory>

#include <QString>

class TExifData;
class TImageFile;

class TPsd
{
public:
    // A cleared reader bound to the record, which the caller owns.
    explicit TPsd(TExifData& exifData);
    ~TPsd();
    TPsd(const TPsd&) = delete;
    TPsd& operator=(const TPsd&) = delete;

    // Opens the file and reads its head. 0 opened; 1 when the file cannot be
    // opened (missing, empty: nothing logged) or read (logged). The path is
    // not kept in FileName.
    int Open(const QString& path);
    // Reads the document at View: 0 read (with or without an EXIF block; a
    // damaged resource section ends the walk with 0), 1 no view, 2 not a
    // version-1 document or a header shorter than 26 bytes.
    int Analyse();
    // Analyse over data; a non-empty name replaces FileName. The bytes are
    // read from Source when it is set, else they must all be in memory.
    int AnalyseBuffer(const std::uint8_t* data, std::uint64_t size, const QString& name);

    QString FileName;                       // for the TIFF reader's messages; empty unless given
    std::unique_ptr<TImageFile> MappedFile; // made by Open; read, never mapped
    std::uint64_t ViewSize = 0;
    const std::uint8_t* View = nullptr;
    TExifData* ExifData;
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::uint16_t Depth = 0;
    TImageFile* Source = nullptr; // the file View's bytes are read from; null: in memory
};
