#include "results/ScanResultsExport.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <memory>
#include <utility>

#include <QUrl>
#include <QtEndian>

#include "app/MsgDlg.h"
#include "lib/LibGenConversions.h"
#include "lib/LibGenDateTexts.h"
#include "platform/FileNameCodec.h"
#include "platform/FileSystem.h"
#include "platform/FileTimesReader.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/SystemPath.h"
#include "platform/WinError.h"
#include "platform/WinTime.h"
#include "results/ScanResults.h"
#include "scan/GroupItems.h"
#include "scan/Scan.h"
#include "scan/ScanContext.h"
#include "scan/ScanItem.h"

namespace {

const QString kUnit = QStringLiteral("ScanGrid");

TExportFile::TWriteBlock& WriteBlockSeam()
{
    // A test seam (SetExportWriteBlock).
    static TExportFile::TWriteBlock write;
    return write;
}

} // namespace

// --- The output file -------------------------------------------------------------------------

void SetExportWriteBlock(TExportFile::TWriteBlock write)
{
    WriteBlockSeam() = std::move(write);
}

TExportFile::TExportFile() : write_(WriteBlockSeam())
{
    if (!write_)
        write_ = [](int fd, const void* data, std::size_t size) { return WriteAll(fd, data, size); };
    buffer_ = std::make_unique<char[]>(kBufferSize);
}

TExportFile::~TExportFile() = default;

int TExportFile::Create(const QString& path)
{
    path_ = path;
    const int fd = OpenFileEx(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
    if (fd < 0) {
        error_ = GetLastError();
        if (error_ == ERROR_SUCCESS)
            error_ = ERROR_INVALID_NAME;
        return error_;
    }
    file_.Reset(fd);
    error_ = ERROR_SUCCESS;
    return error_;
}

void TExportFile::Fail()
{
    if (error_ == ERROR_SUCCESS) {
        if (errno == 0)
            errno = EIO;
        error_ = SetLastErrorFromErrno(path_);
        if (error_ == ERROR_SUCCESS)
            error_ = ERROR_IO_DEVICE;
    }
    used_ = 0;
}

void TExportFile::Flush()
{
    if (used_ == 0 || error_ != ERROR_SUCCESS)
        return;
    errno = 0;
    if (!write_(file_.Get(), buffer_.get(), used_))
        Fail();
    used_ = 0;
}

void TExportFile::Append(const void* data, std::size_t size)
{
    if (error_ != ERROR_SUCCESS)
        return;
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const std::size_t room = kBufferSize - used_;
        const std::size_t part = size < room ? size : room;
        std::memcpy(buffer_.get() + used_, bytes, part);
        used_ += part;
        bytes += part;
        size -= part;
        if (used_ == kBufferSize) {
            Flush();
            if (error_ != ERROR_SUCCESS)
                return;
        }
    }
}

void TExportFile::AppendUtf16(QStringView text)
{
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        Append(text.utf16(), std::size_t(text.size()) * sizeof(char16_t));
    } else {
        char16_t units[256];
        while (!text.isEmpty()) {
            const qsizetype part = std::min<qsizetype>(text.size(), qsizetype(std::size(units)));
            qToLittleEndian<char16_t>(text.utf16(), part, units);
            Append(units, std::size_t(part) * sizeof(char16_t));
            text = text.mid(part);
        }
    }
}

void TExportFile::AppendUtf8(QStringView text)
{
    // At most three bytes a unit (four for the two units of a pair): parts
    // that fit the buffer's room, never ending inside a pair.
    constexpr std::size_t kMargin = 16;
    while (!text.isEmpty() && error_ == ERROR_SUCCESS) {
        const std::size_t room = kBufferSize - used_;
        if (room < kMargin) {
            Flush();
            continue;
        }
        qsizetype part = std::min<qsizetype>(text.size(), qsizetype((room - 4) / 3));
        if (part < text.size() && QChar::isHighSurrogate(text[part - 1].unicode()))
            --part;
        char* const end = utf8_.appendToBuffer(buffer_.get() + used_, text.first(part));
        used_ = std::size_t(end - buffer_.get());
        text = text.sliced(part);
    }
}

bool TExportFile::Finish()
{
    Flush();
    errno = 0;
    if (file_.IsOpen() && !file_.Close())
        Fail();
    return error_ == ERROR_SUCCESS;
}

void TExportFile::Discard()
{
    file_.Reset();
    if (!path_.isEmpty())
        DeleteFileW(path_);
}

// --- Texts of a record -----------------------------------------------------------------------

QString CsvSeparatorFromText(const QString& text)
{
    QString separator = text;
    separator.replace(QStringLiteral("\\t"), QStringLiteral("\t"));
    return separator;
}

namespace {

// What a field needs before it is written: quotes around it (it holds the
// separator, a double quote, CR or LF), a leading apostrophe (it begins as a
// spreadsheet formula does) or its lone surrogates replaced.
struct sCsvFieldNeeds
{
    bool quotes = false;
    bool apostrophe = false;
    bool loneSurrogates = false;
};

sCsvFieldNeeds CsvFieldNeeds(QStringView field, QStringView separator)
{
    sCsvFieldNeeds needs;
    const char16_t* const units = field.utf16();
    const qsizetype size = field.size();
    if (size > 0) {
        const char16_t c = units[0];
        needs.apostrophe = c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
    }
    // One pass: the separator is looked for where its first unit stands.
    const char16_t first = separator.isEmpty() ? u'"' : separator.front().unicode();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = units[i];
        if (c == u'"' || c == u'\r' || c == u'\n')
            needs.quotes = true;
        else if (c == first && field.sliced(i).startsWith(separator))
            needs.quotes = true;
        else if (QChar::isSurrogate(c)) {
            if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(units[i + 1]))
                ++i;
            else
                needs.loneSurrogates = true;
        }
    }
    return needs;
}

} // namespace

void AppendCsvField(QString& line, QStringView field, QStringView separator)
{
    const sCsvFieldNeeds needs = CsvFieldNeeds(field, separator);
    if (!needs.quotes && !needs.apostrophe && !needs.loneSurrogates) {
        line += field;
        return;
    }
    // The apostrophe may bring the separator in ("'" as separator): the
    // quotes are decided on the text as written.
    QString text;
    text.reserve(field.size() + 1);
    if (needs.apostrophe)
        text += u'\'';
    const char16_t* const units = field.utf16();
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char16_t c = units[i];
        if (!QChar::isSurrogate(c)) {
            text += QChar(c);
        } else if (QChar::isHighSurrogate(c) && i + 1 < field.size() && QChar::isLowSurrogate(units[i + 1])) {
            text += QChar(c);
            text += QChar(units[++i]);
        } else {
            text += QChar(QChar::ReplacementCharacter);
        }
    }
    if (!CsvFieldNeeds(text, separator).quotes) {
        line += text;
        return;
    }
    line += u'"';
    for (const QChar c : text) {
        if (c == u'"')
            line += u'"';
        line += c;
    }
    line += u'"';
}

void QuoteCsvField(QString& line, qsizetype start, QStringView separator)
{
    const sCsvFieldNeeds needs = CsvFieldNeeds(QStringView(line).sliced(start), separator);
    if (!needs.quotes && !needs.apostrophe && !needs.loneSurrogates)
        return;
    const QString field = line.sliced(start);
    line.truncate(start);
    AppendCsvField(line, field, separator);
}

void AppendMarkupText(QString& out, QStringView text)
{
    const char16_t* const units = text.utf16();
    const qsizetype size = text.size();
    qsizetype plain = 0; // the units from here on are not yet appended
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = units[i];
        if (c > u'>' && c < 0xD800)
            continue;
        QLatin1StringView reference;
        switch (c) {
        case u'&':
            reference = QLatin1StringView("&amp;");
            break;
        case u'<':
            reference = QLatin1StringView("&lt;");
            break;
        case u'>':
            reference = QLatin1StringView("&gt;");
            break;
        case u'\r':
            reference = QLatin1StringView("&#13;");
            break;
        case u'\t':
        case u'\n':
            continue;
        default:
            if (c >= 0x20 && c < 0xD800)
                continue;
            if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(units[i + 1])) {
                ++i;
                continue;
            }
            if (c >= 0xE000 && c < 0xFFFE)
                continue;
            break; // a control character, a lone surrogate, U+FFFE or U+FFFF
        }
        out.append(QStringView(units + plain, i - plain));
        if (reference.isEmpty())
            out += QChar(QChar::ReplacementCharacter);
        else
            out += reference;
        plain = i + 1;
    }
    out.append(QStringView(units + plain, size - plain));
}

void AppendJsonString(QString& out, QStringView text)
{
    const char16_t* const units = text.utf16();
    const qsizetype size = text.size();
    qsizetype plain = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = units[i];
        if (c >= 0x20 && c != u'"' && c != u'\\' && !QChar::isSurrogate(c))
            continue;
        if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(units[i + 1])) {
            ++i;
            continue;
        }
        out.append(QStringView(units + plain, i - plain));
        if (c == u'"' || c == u'\\') {
            out += u'\\';
            out += QChar(c);
        } else {
            const std::uint8_t bytes[2] = {std::uint8_t(c >> 8), std::uint8_t(c & 0xFF)};
            char16_t hex[4];
            BytesToHexW(bytes, hex, 2, false);
            out += QLatin1StringView("\\u");
            out.append(QStringView(hex, 4));
        }
        plain = i + 1;
    }
    out.append(QStringView(units + plain, size - plain));
}

void ExportFileTimes(TFileTimesReader& reader, const TScanItem* item, std::int32_t dateFormat, sExportTimes& times)
{
    for (qsizetype& size : times.size)
        size = 0;
    static const QString none;
    FILETIME fileTimes[3];
    if (item == nullptr
        || !reader.Read(item->folder.ToString(), item->name.ToString(),
                        fileTimes[0], fileTimes[1], fileTimes[2]))
        return;
    for (int i = 0; i < 3; ++i) {
        SYSTEMTIME st;
        if (FileTimeToSystemTime(fileTimes[i], st))
            times.size[i] = WriteDateTimeFields(times.text[i], st.wDay, st.wMonth, st.wYear, st.wHour, st.wMinute,
                                                st.wSecond, dateFormat);
    }
}

// --- The formats -----------------------------------------------------------------------------

namespace {

// One exported file as the walk hands it to a format.
struct sExportFile
{
    const TScanItem& item;
    // The media kind of its group's pool: 0 identical files, 1 images, 2
    // videos, 3 audio.
    std::int32_t kind;
    const sExportTimes& times;

    bool HasDimension() const { return kind == 1 || kind == 2; }
    bool HasDuration() const { return kind == 2 || kind == 3; }
    QStringView Folder() const { return item.folder.View(); }
    QStringView Name() const { return item.name.View(); }
};

// What a format writes before the walk, for each shown group that has
// items (its number counts the shown groups from 1), for each exported
// file, and after the walk.
class TExportFormat
{
public:
    virtual ~TExportFormat() = default;
    virtual void Head(TExportFile& file) = 0;
    virtual void BeginGroup(std::size_t number, const TGroupItems& group) = 0;
    virtual void File(TExportFile& file, const sExportFile& exported) = 0;
    virtual void EndGroup(TExportFile& file) = 0;
    virtual void Foot(TExportFile& file) = 0;
};

// The text a format makes of the files' folder, made again only when the
// folder changes: the files of one folder share its text.
class TFolderText
{
public:
    template <typename Make>
    const QString& Of(QStringView folder, Make make)
    {
        if (folder_ != folder) {
            folder_ = folder.toString();
            text_.resize(0);
            make(text_, QStringView(folder_));
        }
        return text_;
    }

private:
    QString folder_;
    QString text_;
};

void AppendDimension(QString& text, const TScanItem& item)
{
    AppendNumber(text, item.Facts().width);
    text += QLatin1StringView(" x ");
    AppendNumber(text, item.Facts().height);
}

void AppendDuration(QString& text, const TScanItem& item)
{
    AppendNumber(text, std::uint32_t(item.Facts().duration));
}

class TCsvFormat final : public TExportFormat
{
public:
    explicit TCsvFormat(QString separator) : separator_(std::move(separator)) {}

    void Head(TExportFile& file) override
    {
        static const char* const headings[] = {"GroupId",          "Path",         "Filename",
                                               "Creation Time",    "Last Access Time",
                                               "Last Write Time",  "File size (bytes)",
                                               "Dimension (pixels)", "Duration (ms)"};
        static const char bom[2] = {char(0xFF), char(0xFE)};
        file.Append(bom, 2);
        line_.resize(0);
        for (std::size_t i = 0; i < std::size(headings); ++i) {
            if (i > 0)
                line_ += separator_;
            AppendCsvField(line_, QString::fromLatin1(headings[i]), separator_);
        }
        line_ += QStringLiteral("\r\n");
        file.AppendUtf16(line_);
    }
    void BeginGroup(std::size_t number, const TGroupItems&) override
    {
        number_.resize(0);
        AppendNumber(number_, number);
        QuoteCsvField(number_, 0, separator_);
    }
    void File(TExportFile& file, const sExportFile& e) override
    {
        // The line's buffer is kept from one file to the next.
        line_.resize(0);
        line_ += number_;
        line_ += separator_;
        line_ += folder_.Of(e.Folder(), [this](QString& text, QStringView folder) {
            AppendCsvField(text, folder, separator_);
        });
        line_ += separator_;
        AppendCsvField(line_, e.Name(), separator_);
        for (int i = 0; i < 3; ++i) {
            line_ += separator_;
            AppendCsvField(line_, e.times.Field(i), separator_);
        }
        line_ += separator_;
        qsizetype start = line_.size();
        AppendNumber(line_, e.item.size);
        QuoteCsvField(line_, start, separator_);
        line_ += separator_;
        if (e.HasDimension()) {
            start = line_.size();
            AppendDimension(line_, e.item);
            QuoteCsvField(line_, start, separator_);
        }
        line_ += separator_;
        if (e.HasDuration()) {
            start = line_.size();
            AppendDuration(line_, e.item);
            QuoteCsvField(line_, start, separator_);
        }
        line_ += QLatin1StringView("\r\n");
        file.AppendUtf16(line_);
    }
    void EndGroup(TExportFile&) override {}
    void Foot(TExportFile&) override {}

private:
    const QString separator_;
    QString number_;
    QString line_;
    TFolderText folder_;
};

// An HTML 4.01 page of one table: a header row and a row per file, in the
// colour of its group's number.
class THtmlFormat final : public TExportFormat
{
public:
    explicit THtmlFormat(const QString& title) : title_(title) {}

    void Head(TExportFile& file) override
    {
        QString head = QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
                                      "\"http://www.w3.org/TR/html4/loose.dtd\">"
                                      "\r\n<html>\r\n<head>\r\n<title>");
        AppendMarkupText(head, title_);
        head += QStringLiteral(
            "</title>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\r\n"
            "<style type=\"text/css\"><!--\r\n"
            "table { border: 1px solid #669bdc; background:#48688e; margin-top: 50px;border-spacing: 1px;}"
            "tr.odd {background:#dbeafb;}"
            "tr.even {background:#dbfbf0;}"
            "tr.header {background:#285080; color:#FFFFFF;}"
            "th,td {padding:4px 6px;}"
            "--></style>\r\n"
            "</head>\r\n<body>\r\n<center>\r\n<table>\r\n");
        file.AppendUtf8(head);
        file.AppendUtf8(QStringLiteral(
            "<tr class=\"header\">\r\n\t<th>GroupId</th><th>Path</th><th>Filename</th><th>Creation Time</th>"
            "<th>Last Access Time</th><th>Last Write Time</th><th>File size (bytes)</th>"
            "<th>Dimension (pixels)</th><th>Duration (ms)</th>\r\n</tr>\r\n"));
    }
    void BeginGroup(std::size_t number, const TGroupItems&) override
    {
        number_.resize(0);
        AppendNumber(number_, number);
        odd_ = number % 2 == 1;
    }
    void File(TExportFile& file, const sExportFile& e) override
    {
        static const QLatin1StringView cell("</td>\r\n\t<td>");
        row_.resize(0);
        row_ += QLatin1StringView("<tr class=\"");
        row_ += odd_ ? QLatin1StringView("odd") : QLatin1StringView("even");
        row_ += QLatin1StringView("\">\r\n\t<td>");
        row_ += number_;
        row_ += cell;
        row_ += folder_.Of(e.Folder(), AppendMarkupText);
        row_ += cell;
        AppendMarkupText(row_, e.Name());
        for (int i = 0; i < 3; ++i) {
            row_ += cell;
            row_ += e.times.Field(i);
        }
        row_ += cell;
        AppendNumber(row_, e.item.size);
        // The tail by kind: an image's and an identical file's ninth cell
        // stays open, as HTML allows.
        switch (e.kind) {
        case 1:
            row_ += cell;
            AppendDimension(row_, e.item);
            row_ += QLatin1StringView("</td><td>\r\n");
            break;
        case 2:
            row_ += cell;
            AppendDimension(row_, e.item);
            row_ += QLatin1StringView("</td>\r\n<td>");
            AppendDuration(row_, e.item);
            row_ += QLatin1StringView("</td>\r\n");
            break;
        case 3:
            row_ += QLatin1StringView("</td>\r\n\t<td></td>\r\n\t<td>");
            AppendDuration(row_, e.item);
            row_ += QLatin1StringView("</td>\r\n");
            break;
        default:
            row_ += QLatin1StringView("</td>\r\n<td></td>\r\n<td>\r\n");
            break;
        }
        row_ += QLatin1StringView("</tr>\r\n");
        file.AppendUtf8(row_);
    }
    void EndGroup(TExportFile&) override {}
    void Foot(TExportFile& file) override
    {
        file.AppendUtf8(QStringLiteral("\r\n</table>\r\n</center>\r\n</body>\r\n</html>"));
    }

private:
    const QString title_;
    QString number_;
    bool odd_ = true;
    QString row_;
    TFolderText folder_;
};

// An XML document: the groups that have exported files, each written whole
// once its files are counted.
class TXmlFormat final : public TExportFormat
{
public:
    explicit TXmlFormat(const QString& title) : title_(title) {}

    void Head(TExportFile& file) override
    {
        QString head = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Export>\r\n\t<title>");
        AppendMarkupText(head, title_);
        head += QStringLiteral("</title>\r\n");
        file.AppendUtf8(head);
    }
    void BeginGroup(std::size_t number, const TGroupItems&) override
    {
        number_ = number;
        count_ = 0;
        elements_.resize(0);
    }
    void File(TExportFile&, const sExportFile& e) override
    {
        ++count_;
        elements_ += QLatin1StringView("\t\t<Duplicate>\r\n\t\t\t<Path>");
        elements_ += folder_.Of(e.Folder(), AppendMarkupText);
        elements_ += QLatin1StringView("</Path>\r\n\t\t\t<Filename>");
        AppendMarkupText(elements_, e.Name());
        elements_ += QLatin1StringView("</Filename>\r\n\t\t\t<CreationTime>");
        elements_ += e.times.Field(0);
        elements_ += QLatin1StringView("</CreationTime>\r\n\t\t\t<LastAccessTime>");
        elements_ += e.times.Field(1);
        elements_ += QLatin1StringView("</LastAccessTime>\r\n\t\t\t<LastWriteTime>");
        elements_ += e.times.Field(2);
        elements_ += QLatin1StringView("</LastWriteTime>\r\n\t\t\t<FileSize>");
        AppendNumber(elements_, e.item.size);
        elements_ += QLatin1StringView("</FileSize>\r\n");
        if (e.HasDimension()) {
            elements_ += QLatin1StringView("\t\t\t<Dimension>");
            AppendDimension(elements_, e.item);
            elements_ += QLatin1StringView("</Dimension>\r\n");
        }
        if (e.HasDuration()) {
            elements_ += QLatin1StringView("\t\t\t<Duration>");
            AppendDuration(elements_, e.item);
            elements_ += QLatin1StringView("</Duration>\r\n");
        }
        elements_ += QLatin1StringView("\t\t</Duplicate>\r\n");
    }
    void EndGroup(TExportFile& file) override
    {
        if (count_ == 0)
            return;
        QString start = QStringLiteral("\t<Group GroupId=\"");
        AppendNumber(start, number_);
        start += QLatin1StringView("\" Num=\"");
        AppendNumber(start, count_);
        start += QLatin1StringView("\">\r\n");
        file.AppendUtf8(start);
        file.AppendUtf8(elements_);
        file.AppendUtf8(u"\t</Group>\r\n");
    }
    void Foot(TExportFile& file) override { file.AppendUtf8(u"</Export>"); }

private:
    const QString title_;
    std::size_t number_ = 0;
    int count_ = 0;
    QString elements_;
    TFolderText folder_;
};

// A JSON document: the groups that have exported files, each written whole
// once its files are collected (its count is every file of the group);
// commas only between groups and between files.
class TJsonFormat final : public TExportFormat
{
public:
    void Head(TExportFile& file) override { file.AppendUtf8(u"{\t\"Export\":["); }
    void BeginGroup(std::size_t number, const TGroupItems& group) override
    {
        group_.resize(0);
        if (groups_ > 0)
            group_ += u',';
        group_ += QLatin1StringView("\r\n\t\t{\t\"GroupId\":\"");
        AppendNumber(group_, number);
        group_ += QLatin1StringView("\",\r\n\t\t\t\"Num\":\"");
        AppendNumber(group_, group.Count());
        group_ += QLatin1StringView("\",\r\n\t\t\t\"Duplicates\":[");
        files_ = 0;
    }
    void File(TExportFile&, const sExportFile& e) override
    {
        if (files_++ > 0)
            group_ += u',';
        group_ += QLatin1StringView("\r\n\t\t\t\t{\"Path\":\"");
        group_ += folder_.Of(e.Folder(), AppendJsonString);
        group_ += QLatin1StringView("\", \"Filename\":\"");
        AppendJsonString(group_, e.Name());
        group_ += QLatin1StringView("\", \"CreationTime\":\"");
        group_ += e.times.Field(0);
        group_ += QLatin1StringView("\", \"LastAccessTime\":\"");
        group_ += e.times.Field(1);
        group_ += QLatin1StringView("\", \"LastWriteTime\":\"");
        group_ += e.times.Field(2);
        group_ += QLatin1StringView("\", \"FileSize\":\"");
        AppendNumber(group_, e.item.size);
        group_ += u'"';
        if (e.HasDimension()) {
            group_ += QLatin1StringView(", \"Dimension\":\"");
            AppendDimension(group_, e.item);
            group_ += u'"';
        }
        if (e.HasDuration()) {
            group_ += QLatin1StringView(", \"Duration\":\"");
            AppendDuration(group_, e.item);
            group_ += u'"';
        }
        group_ += u'}';
    }
    void EndGroup(TExportFile& file) override
    {
        if (files_ == 0)
            return;
        ++groups_;
        group_ += QLatin1StringView("\r\n\t\t\t]\r\n\t\t}");
        file.AppendUtf8(group_);
    }
    void Foot(TExportFile& file) override { file.AppendUtf8(u"\r\n\t]\r\n}"); }

private:
    QString group_;
    int groups_ = 0;
    int files_ = 0;
    TFolderText folder_;
};

// The title of the HTML and XML exports: "Results" and the search's id.
QString ExportTitle(const TScanResults& results)
{
    QString title = results.Text(10001);
    title += u' ';
    AppendNumber(title, results.Scan() != nullptr ? results.Scan()->Params.SearchId : 0);
    return title;
}

// The user is told the outcome through the results' services.
void Tell(const TScanResults& results, std::int32_t id, int kind)
{
    if (results.Services().message)
        results.Services().message(results.Text(id), kind);
}

// The steps every writer shares: the log entries, the file, the walk of the
// shown groups with the grid's redraw off, the outcome told when asked
// unless the search started by itself, and a failed creation or write taken
// as a failure (the incomplete file removed, its code in error when given).
bool RunExport(const TScanResults& results, const QString& function, const QString& path, TExportFormat& format,
               bool tell, int* error)
{
    const bool quiet = !tell || (results.Scan() != nullptr && results.Scan()->AutomaticStart());
    const std::int32_t dateFormat = results.Options().DateFormat;

    TExportFile file;
    const auto failed = [&](int code) {
        if (error != nullptr)
            *error = code;
        LogAdd(kUnit, __LINE__, function, QStringLiteral("End Export faild!"), eLogLevel::Warning,
               FileNameForLog(path), code);
        if (!quiet)
            Tell(results, 11288, eMsgDlgKind::Error);
        LogAdd(kUnit, __LINE__, function, QStringLiteral("End Export"), eLogLevel::Info);
    };
    if (file.Create(path) != ERROR_SUCCESS) {
        failed(file.Error());
        return false;
    }
    format.Head(file);

    TFileTimesReader reader;
    sExportTimes times;
    // The list is read again before each group.
    for (std::size_t g = 0; g < results.Groups().size() && file.Error() == ERROR_SUCCESS; ++g) {
        const TGroupItems* group = results.Groups()[g];
        if (group == nullptr || group->Count() == 0)
            continue;
        const std::int32_t kind = group->Pool != nullptr ? group->Pool->mediaKind : 0;
        format.BeginGroup(g + 1, *group);
        // The visible files in order, as GetVisibleItem gives them by
        // position, in one pass.
        const bool autoHide = group->AutoHide();
        for (int position = 0; position < group->Count(); ++position) {
            const TScanItem* item = (*group)[position];
            if (item == nullptr || results.States().IsHiddenOrGone(item, autoHide)
                || !results.SelectedItems().Contains(item))
                continue;
            ExportFileTimes(reader, item, dateFormat, times);
            format.File(file, sExportFile{*item, kind, times});
            if (file.Error() != ERROR_SUCCESS)
                break;
        }
        format.EndGroup(file);
    }
    format.Foot(file);
    const bool written = file.Finish();
    if (!written) {
        file.Discard();
        failed(file.Error());
        return false;
    }
    if (!quiet)
        Tell(results, 11495, eMsgDlgKind::Information);
    LogAdd(kUnit, __LINE__, function, QStringLiteral("End Export"), eLogLevel::Info);
    return true;
}

// A writer: its "Begin Export" entry, then the format's file; the outcome
// told when asked.
bool WriteExport(const TScanResults& results, eExportFormat kind, const QString& path, bool tell,
                 int* error = nullptr)
{
    static const QString functions[] = {QStringLiteral("ExportCSV"), QStringLiteral("ExportHTML"),
                                        QStringLiteral("ExportXML"), QStringLiteral("ExportJSON")};
    const QString& function = functions[int(kind)];
    LogAdd(kUnit, __LINE__, function, QStringLiteral("Begin Export"), eLogLevel::Info, FileNameForLog(path));
    switch (kind) {
    case eExportFormat::CSV: {
        // Read once, before the file is made.
        TCsvFormat format(CsvSeparatorFromText(results.Options().CsvSeparatorText));
        return RunExport(results, function, path, format, tell, error);
    }
    case eExportFormat::HTML: {
        THtmlFormat format(ExportTitle(results));
        return RunExport(results, function, path, format, tell, error);
    }
    case eExportFormat::XML: {
        TXmlFormat format(ExportTitle(results));
        return RunExport(results, function, path, format, tell, error);
    }
    case eExportFormat::JSON: {
        TJsonFormat format;
        return RunExport(results, function, path, format, tell, error);
    }
    }
    return false;
}

} // namespace

bool TScanResults::Export(eExportFormat format, const QString& path)
{
    return WriteExport(*this, format, path, true);
}

bool TScanResults::ExportSelection(eExportFormat format, const QString& path, int* error)
{
    return WriteExport(*this, format, path, false, error);
}
