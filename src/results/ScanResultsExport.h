#pragma once

// The exports of the results: the output file with its bounded buffer and
// the texts of an export record (times, separator, CSV fields, the escaping
// of HTML, XML and JSON); the writers themselves, one format each over one
// shared walk, are TScanResults::Export and ExportSelection
// (ScanResultsExport.cpp). The grid's export menu and its save dialog are in
// ScanGridExport.h.
//
// Thread-safety: main thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include <QString>
#include <QStringEncoder>
#include <QStringView>

#include "lib/LibGenDateTexts.h"
#include "platform/FileAccess.h"

class TFileTimesReader;
class TScanItem;

// The output file of an export: bytes gathered in a buffer of kBufferSize
// bytes, written when it is full, so the file is never whole in memory.
// Every write and the close are checked: after the first failure nothing
// more is written and Error() holds its code.
class TExportFile
{
public:
    // Writes one whole block; false with errno set on failure.
    using TWriteBlock = std::function<bool(int fd, const void* data, std::size_t size)>;
    static constexpr std::size_t kBufferSize = 256 * 1024;

    TExportFile();
    ~TExportFile();
    TExportFile(const TExportFile&) = delete;
    TExportFile& operator=(const TExportFile&) = delete;

    // Creates or truncates the file (shared for reading): ERROR_SUCCESS or
    // the error code, also Error().
    int Create(const QString& path);
    void Append(const void* data, std::size_t size);
    // The text as UTF-16 little-endian code units.
    void AppendUtf16(QStringView text);
    // The text as UTF-8 (the writers escape lone surrogates before).
    void AppendUtf8(QStringView text);
    // Writes what is buffered and closes the file: true when every write
    // and the close succeeded.
    bool Finish();
    // Closes the file, if open, and removes it (an incomplete export).
    void Discard();
    int Error() const { return error_; }

private:
    void Flush();
    void Fail();

    QString path_;
    TFileHandle file_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    TWriteBlock write_;
    QStringEncoder utf8_{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
    int error_ = 0;
};

// Tests: every export file writes its blocks through write (an empty one
// gives the platform's WriteAll back).
void SetExportWriteBlock(TExportFile::TWriteBlock write);

// The separator of the CSV export from the text of its field: every
// backslash followed by a lower-case "t" becomes one TAB.
QString CsvSeparatorFromText(const QString& text);
// Appends the field so that a spreadsheet and a strict reader take it as
// the text it is: a field that begins with "=", "+", "-", "@", a TAB or a CR
// (which a spreadsheet would take for a formula) gets a leading apostrophe;
// a lone surrogate (a name's byte that is not UTF-8) becomes U+FFFD, so the
// file's UTF-16 stays valid; then the field goes between double quotes,
// each quote doubled, when it holds the separator (a non-empty one), a
// double quote, CR or LF. Any other field stands as it is.
void AppendCsvField(QString& line, QStringView field, QStringView separator);
// The same for a field already at the end of the line, from start.
void QuoteCsvField(QString& line, qsizetype start, QStringView separator);

// Appends the text as the character data of an HTML or XML document: "&",
// "<" and ">" as references, a CR as "&#13;" (which a parser does not turn
// into a line feed), and U+FFFD for each character a document cannot hold (a
// control character other than TAB, LF and CR, a lone surrogate such as an
// escaped byte of a file name, U+FFFE, U+FFFF), as the name is shown.
void AppendMarkupText(QString& out, QStringView text);
// Appends the text as the inside of a JSON string: a backslash and a double
// quote after a backslash, each control character and each lone surrogate
// (an escaped byte of a file name) as "\u" and four hexadecimal digits, so
// the name's bytes come back.
void AppendJsonString(QString& out, QStringView text);

// The three times of an export record: creation, last access, last write.
struct sExportTimes
{
    char16_t text[3][kDateTimeFieldsMax];
    qsizetype size[3] = {};
    QStringView Field(int i) const { return QStringView(text[i], size[i]); }
};

// The three times of the item's file read now (links followed), in UTC, as
// FormatDateTimeFields gives them for the date format. Empty texts when the
// file cannot be read or the format is none of the three.
void ExportFileTimes(TFileTimesReader& reader, const TScanItem* item, std::int32_t dateFormat, sExportTimes& times);
