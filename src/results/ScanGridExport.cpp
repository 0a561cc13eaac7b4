#include "results/ScanGridExport.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include <QApplication>
#include <QFileDialog>
#include <QUrl>
#include <QtEndian>

#include "app/Lang.h"
#include "app/MsgDlg.h"
#include "lib/LibGenControls.h"
#include "lib/LibGenConversions.h"
#include "lib/LibGenDateTexts.h"
#include "platform/FileNameCodec.h"
#include "platform/FileSystem.h"
#include "platform/FileTimesReader.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/WinError.h"
#include "platform/WinTime.h"
#include "results/ResultsMainWindow.h"
#include "results/ScanGrid.h"
#include "scan/GroupItems.h"
#include "scan/Scan.h"
#include "scan/ScanContext.h"
#include "scan/ScanItem.h"

namespace {

const QString kUnit = QStringLiteral("ScanGrid");

TExportFile::TWriteBlock& WriteBlockSeam()
{
    static TExportFile::TWriteBlock write;
    return write;
}

} // namespace

const QString kCsvExportFilter = QStringLiteral("Excel (*.csv);;Text Files (*.txt);;All Files (*)");

// --- The save dialog -------------------------------------------------------------------------

bool TExportSaveDialog::Execute(const QString& defaultSuffix, const QString& filter, QString& path)
{
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(defaultSuffix);
    dialog.setNameFilter(filter);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedUrls().isEmpty())
        return false;
    const QUrl url = dialog.selectedUrls().constFirst();
    path = DecodeFileName(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
    return !path.isEmpty();
}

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

bool CsvFieldNeedsQuotes(QStringView field, QStringView separator)
{
    // One pass: the separator is looked for where its first unit stands.
    const char16_t first = separator.isEmpty() ? u'"' : separator.front().unicode();
    const char16_t* const units = field.utf16();
    const qsizetype size = field.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = units[i];
        if (c == u'"' || c == u'\r' || c == u'\n')
            return true;
        if (c == first && field.sliced(i).startsWith(separator))
            return true;
    }
    return false;
}

} // namespace

void AppendCsvField(QString& line, QStringView field, QStringView separator)
{
    if (!CsvFieldNeedsQuotes(field, separator)) {
        line += field;
        return;
    }
    line += u'"';
    for (const QChar c : field) {
        if (c == u'"')
            line += u'"';
        line += c;
    }
    line += u'"';
}

void QuoteCsvField(QString& line, qsizetype start, QStringView separator)
{
    if (!CsvFieldNeedsQuotes(QStringView(line).sliced(start), separator))
        return;
    const QString field = line.sliced(start);
    line.truncate(start);
    AppendCsvField(line, field, separator);
}

void ExportFileTimes(TFileTimesReader& reader, const TScanItem* item, std::int32_t dateFormat, sExportTimes& times)
{
    for (qsizetype& size : times.size)
        size = 0;
    static const QString none;
    FILETIME fileTimes[3];
    if (item == nullptr
        || !reader.Read(item->folder != nullptr ? *item->folder : none, item->name != nullptr ? *item->name : none,
                        fileTimes[0], fileTimes[1], fileTimes[2]))
        return;
    for (int i = 0; i < 3; ++i) {
        SYSTEMTIME st;
        if (FileTimeToSystemTime(fileTimes[i], st))
            times.size[i] = WriteDateTimeFields(times.text[i], st.wDay, st.wMonth, st.wYear, st.wHour, st.wMinute,
                                                st.wSecond, dateFormat);
    }
}

// --- The grid's writers ----------------------------------------------------------------------

void TScanDrawGrid::ExportCSV(const QString& path)
{
    static const QString function = QStringLiteral("ExportCSV");
    const bool quiet = Scan != nullptr && Scan->AutomaticStart();
    LogAdd(kUnit, __LINE__, function, QStringLiteral("Begin Export"), eLogLevel::Info, FileNameForLog(path));
    const QString separator =
        CsvSeparatorFromText(mainWindow_ != nullptr ? mainWindow_->CsvSeparatorText() : QStringLiteral(","));
    const std::int32_t dateFormat = mainWindow_ != nullptr ? mainWindow_->DateFormatIndex() : 0;

    TExportFile file;
    const auto failed = [&](int code) {
        LogAdd(kUnit, __LINE__, function, QStringLiteral("End Export faild!"), eLogLevel::Warning,
               FileNameForLog(path), code);
        if (!quiet)
            ShowMsgDlg(GetLangText(11288), eMsgDlgKind::Error);
        LogAdd(kUnit, __LINE__, function, QStringLiteral("End Export"), eLogLevel::Info);
    };
    if (file.Create(path) != ERROR_SUCCESS) {
        failed(file.Error());
        return;
    }

    static const char* const headings[] = {"GroupId",          "Path",         "Filename",
                                           "Creation Time",    "Last Access Time",
                                           "Last Write Time",  "File size (bytes)",
                                           "Dimension (pixels)", "Duration (ms)"};
    static const char bom[2] = {char(0xFF), char(0xFE)};
    file.Append(bom, 2);
    QString line;
    for (std::size_t i = 0; i < std::size(headings); ++i) {
        if (i > 0)
            line += separator;
        AppendCsvField(line, QString::fromLatin1(headings[i]), separator);
    }
    line += QStringLiteral("\r\n");
    file.AppendUtf16(line);

    DisableRedraw(*this);
    TFileTimesReader reader;
    sExportTimes times;
    // The line's buffer is kept from one record to the next (resize, not
    // clear); so is the folder's field while the files share their folder.
    QString folder;
    QString folderField;
    static const QString none;
    // The list is read again before each group.
    for (std::size_t g = 0; g < Groups->size() && file.Error() == ERROR_SUCCESS; ++g) {
        const TGroupItems* group = (*Groups)[g];
        if (group == nullptr || group->Count() == 0)
            continue;
        const std::int32_t kind = group->Pool != nullptr ? group->Pool->mediaKind : 0;
        const bool dimension = kind == 1 || kind == 2;
        const bool duration = kind == 2 || kind == 3;
        QString number;
        AppendNumber(number, g + 1);
        QuoteCsvField(number, 0, separator);
        // The visible files in order, as GetVisibleItem gives them by
        // position, in one pass.
        const bool autoHide = group->AutoHide();
        for (int position = 0; position < group->Count(); ++position) {
            TScanItem* item = (*group)[position];
            if (item == nullptr || TScanItem::IsHiddenOrGone(item->display.get(), autoHide)
                || !TSelectedItems::Contains(item))
                continue;
            ExportFileTimes(reader, item, dateFormat, times);
            line.resize(0);
            line += number;
            line += separator;
            const QString& itemFolder = item->folder != nullptr ? *item->folder : none;
            if (!folder.isSharedWith(itemFolder) && folder != itemFolder) {
                folder = itemFolder;
                folderField.resize(0);
                AppendCsvField(folderField, folder, separator);
            }
            line += folderField;
            line += separator;
            AppendCsvField(line, item->name != nullptr ? QStringView(*item->name) : QStringView(), separator);
            for (int i = 0; i < 3; ++i) {
                line += separator;
                AppendCsvField(line, times.Field(i), separator);
            }
            line += separator;
            qsizetype start = line.size();
            AppendNumber(line, item->size);
            QuoteCsvField(line, start, separator);
            line += separator;
            if (dimension) {
                start = line.size();
                AppendNumber(line, item->row.width);
                line += QLatin1StringView(" x ");
                AppendNumber(line, item->row.height);
                QuoteCsvField(line, start, separator);
            }
            line += separator;
            if (duration) {
                start = line.size();
                AppendNumber(line, std::uint32_t(item->row.duration));
                QuoteCsvField(line, start, separator);
            }
            line += QLatin1StringView("\r\n");
            file.AppendUtf16(line);
            if (file.Error() != ERROR_SUCCESS)
                break;
        }
    }
    const bool written = file.Finish();
    EnableRedraw(*this);
    if (!written) {
        file.Discard();
        failed(file.Error());
        return;
    }
    if (!quiet)
        ShowMsgDlg(GetLangText(11495), eMsgDlgKind::Information);
    LogAdd(kUnit, __LINE__, function, QStringLiteral("End Export"), eLogLevel::Info);
}

void TScanDrawGrid::miExportCSVClick()
{
    if (!ExportSaveDialog)
        ExportSaveDialog = std::make_shared<TExportSaveDialog>();
    QString path;
    if (ExportSaveDialog->Execute(QStringLiteral("csv"), kCsvExportFilter, path))
        ExportCSV(path);
}
