#include "lib/LibGenShell.h"

#include <QFile>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QUrl>

#include "platform/FileAccess.h"
#include "platform/FileNameCodec.h"
#include "platform/FileSystem.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/ShellOpen.h"
#include "platform/SystemPath.h"
#include "platform/WinError.h"

namespace {

const QString kUnit = QStringLiteral("LibGen.cpp");

// Escapes a value of a desktop entry so that it stays on its line.
QString EscapeValue(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        switch (c.unicode()) {
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        case u'\t': out += QStringLiteral("\\t"); break;
        case u' ': out += i == 0 ? QStringLiteral("\\s") : QStringLiteral(" "); break;
        default: out += c; break;
        }
    }
    return out;
}

// The text after the last "." of the last component, with the dot; empty
// when there is none.
qsizetype ExtensionStart(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    const qsizetype sep = path.lastIndexOf(u'/');
    return dot > sep ? dot : -1;
}

// The type of the target from its name and its first bytes, read through the
// codec (QMimeDatabase would open the file by a lossy name).
QMimeType TargetType(const QString& target)
{
    const QMimeDatabase db;
    const std::uint32_t attributes = GetFileAttributesW(target);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return db.mimeTypeForName(QStringLiteral("inode/directory"));
    TFileHandle fd(OpenFileEx(target, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
    QFile file;
    if (!fd.IsOpen() || !file.open(fd.Get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return db.mimeTypeForFile(target, QMimeDatabase::MatchExtension);
    fd.Release(); // the file closes it
    return db.mimeTypeForFileNameAndData(target, &file);
}

QString ProgramFile()
{
    QString self;
    return ReadSymbolicLink(QStringLiteral("/proc/self/exe"), self) ? self : QStringLiteral("/proc/self/exe");
}

} // namespace

QString GetDefaultProgram(const QString& fileNameOrExtension)
{
    sDefaultApp app;
    return FindDefaultApp(fileNameOrExtension, app) ? app.program : QString();
}

bool ExeDefaultProgramForFile(const QString& file, bool useDefaultProgram)
{
    TShellOpener& opener = ShellOpener();
    if (useDefaultProgram) {
        const qsizetype dot = ExtensionStart(file);
        sDefaultApp app;
        if (dot >= 0 && FindDefaultApp(file.mid(dot), app))
            return !opener.StartProgram(app.program, DefaultAppArguments(app, file));
        LogAdd(kUnit, 2623, QStringLiteral("ExeDefaultProgramForFile"), QStringLiteral("Default program not found!"),
               eLogLevel::Warning, file);
    }
    return !opener.OpenDocument(file);
}

int CreateShortCut(const QString& linkPath, const QString& target, unsigned flags)
{
    QString name = linkPath;
    if ((flags & 1) != 0) {
        const qsizetype dot = ExtensionStart(name);
        if (dot >= 0)
            name.truncate(dot);
    }
    name += QStringLiteral(".desktop");

    const qsizetype sep = name.lastIndexOf(u'/');
    // Name and Comment are shown by the desktop: escaped bytes are shown as
    // U+FFFD there, and only the URL names the file.
    const QString title = DisplayFileName(name.mid(sep + 1).chopped(8));
    const QString folder = DisplayFileName(target.left(target.lastIndexOf(u'/') + 1)); // with its "/"
    const QString icon = TargetType(target).iconName();
    const QString text = QStringLiteral("[Desktop Entry]\nVersion=1.0\nType=Link\nName=") + EscapeValue(title)
                         + QStringLiteral("\nComment=") + EscapeValue(folder) + QStringLiteral("\nIcon=")
                         + EscapeValue(icon) + QStringLiteral("\nURL=")
                         + EscapeValue(LocalFileUrl(target).toString(QUrl::FullyEncoded)) + u'\n';
    const QByteArray bytes = text.toUtf8();
    // Whole or not at all, and never over a file of the user's that has the name.
    const int code = WriteFileNew(name, bytes.constData(), std::size_t(bytes.size()));
    if (code == ERROR_SUCCESS)
        return 0;
    LogAdd(kUnit, 3107, QStringLiteral("CreateShortCut"), QStringLiteral("CreateShortCut failed!"), eLogLevel::Error,
           name, code);
    SetLastError(code);
    return 1;
}

int TestSymbolicLink(const QString& folder, std::uint32_t linkFlags)
{
    // The random number is written signed, as the program always has.
    const auto number = static_cast<std::int32_t>(QRandomGenerator::global()->generate());
    const QString link = folder + QStringLiteral("/Murvo_VRX_SymbolicLink_") + QString::number(number);
    if (!CreateSymbolicLinkW(link, ProgramFile(), linkFlags))
        return GetLastError();
    DeleteFileW(link);
    return ERROR_SUCCESS;
}

QString GetThisPCName(bool parsingName)
{
    if (parsingName)
        return QStringLiteral("::{20D04FE0-3AEA-1069-A2D8-08002B30309D}");
    return QStringLiteral("Computer");
}
