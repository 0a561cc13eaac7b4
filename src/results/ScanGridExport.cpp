#include "results/ScanGridExport.h"

#include <cerrno>
#include <utility>

#include <QApplication>
#include <QFileDialog>
#include <QUrl>

#include "app/Lang.h"
#include "app/MsgDlg.h"
#include "lib/LibGenControls.h"
#include "lib/LibGenDateTexts.h"
#include "platform/FileNameCodec.h"
#include "platform/FileSystem.h"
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
    buffer_.reserve(qsizetype(kBufferSize));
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
    buffer_.clear();
}

void TExportFile::Flush()
{
    if (buffer_.isEmpty() || error_ != ERROR_SUCCESS)
        return;
    errno = 0;
    if (!write_(file_.Get(), buffer_.constData(), std::size_t(buffer_.size())))
        Fail();
    buffer_.clear();
}

void TExportFile::Append(const void* data, std::size_t size)
{
    if (error_ != ERROR_SUCCESS)
        return;
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const std::size_t room = kBufferSize - std::size_t(buffer_.size());
        const std::size_t part = size < room ? size : room;
        buffer_.append(bytes, qsizetype(part));
        bytes += part;
        size -= part;
        if (std::size_t(buffer_.size()) >= kBufferSize) {
            Flush();
            if (error_ != ERROR_SUCCESS)
                return;
        }
    }
}

void TExportFile::AppendUtf16(QStringView text)
{
    char units[512];
    std::size_t used = 0;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        units[used++] = char(unit & 0xFF);
        units[used++] = char(unit >> 8);
        if (used == sizeof units) {
            Append(units, used);
            used = 0;
        }
    }
    Append(units, used);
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

void AppendCsvField(QString& line, QStringView field, QStringView separator)
{
    const bool quote = (!separator.isEmpty() && field.contains(separator)) || field.contains(u'"')
                       || field.contains(u'\r') || field.contains(u'\n');
    if (!quote) {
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

void ExportFileTimes(const TScanItem* item, std::int32_t dateFormat, QString times[3])
{
    for (int i = 0; i < 3; ++i)
        times[i].clear();
    FILETIME fileTimes[3];
    if (item == nullptr || !GetFileTimes(item->GetItemPathFilename(), fileTimes[0], fileTimes[1], fileTimes[2]))
        return;
    for (int i = 0; i < 3; ++i) {
        SYSTEMTIME st;
        if (FileTimeToSystemTime(fileTimes[i], st))
            times[i] = SystemTimeToStr(st, dateFormat);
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
    QString times[3];
    // The list is read again before each group.
    for (std::size_t g = 0; g < Groups->size() && file.Error() == ERROR_SUCCESS; ++g) {
        const TGroupItems* group = (*Groups)[g];
        if (group == nullptr || group->Count() == 0)
            continue;
        const std::int32_t kind = group->Pool != nullptr ? group->Pool->mediaKind : 0;
        const bool dimension = kind == 1 || kind == 2;
        const bool duration = kind == 2 || kind == 3;
        const QString number = QString::number(g + 1);
        // The visible files in order, as GetVisibleItem gives them by
        // position, in one pass.
        const bool autoHide = group->AutoHide();
        for (int position = 0; position < group->Count(); ++position) {
            TScanItem* item = (*group)[position];
            if (item == nullptr || TScanItem::IsHiddenOrGone(item->display.get(), autoHide)
                || !TSelectedItems::Contains(item))
                continue;
            ExportFileTimes(item, dateFormat, times);
            line.clear();
            AppendCsvField(line, number, separator);
            line += separator;
            AppendCsvField(line, item->folder != nullptr ? QStringView(*item->folder) : QStringView(), separator);
            line += separator;
            AppendCsvField(line, item->name != nullptr ? QStringView(*item->name) : QStringView(), separator);
            for (const QString& time : times) {
                line += separator;
                AppendCsvField(line, time, separator);
            }
            line += separator;
            AppendCsvField(line, QString::number(item->size), separator);
            line += separator;
            if (dimension)
                AppendCsvField(line,
                               QString::number(item->row.width) + QStringLiteral(" x ") +
                                   QString::number(item->row.height),
                               separator);
            line += separator;
            if (duration)
                AppendCsvField(line, QString::number(std::uint32_t(item->row.duration)), separator);
            line += QStringLiteral("\r\n");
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
