#include "platform/ShellOpen.h"

#include <atomic>

#include <QDesktopServices>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QUrl>

#include "platform/ChildProcess.h"
#include "platform/FileAccess.h"
#include "platform/SystemPath.h"

namespace {

std::atomic<TShellOpener*> gOpener{nullptr};

const QString kDesktopEntry = QStringLiteral("Desktop Entry");

// A file of the freedesktop Desktop Entry format: desktop files,
// "mimeapps.list" and "mimeinfo.cache". Lines are "[Group]" headers,
// "Key=Value" entries (blanks around "=" ignored) and "#" comments. Keys are
// compared with their case; localised keys ("Name[fr]") are left out, since
// the program uses the plain ones. Values are kept as written, escapes and
// quotes included: they are unescaped by their type. A group written twice
// is read as one, and the first entry of a key wins.
class TDesktopEntryFile
{
public:
    explicit TDesktopEntryFile(const QString& path)
    {
        // The files are small; a damaged one is read no further than this.
        constexpr qint64 kMaxBytes = 4 * 1024 * 1024;
        int error = 0;
        const QString text = QString::fromUtf8(ReadFileStart(path, kMaxBytes, error));
        QHash<QString, QString>* group = nullptr;
        for (QStringView line : QStringView(text).split(u'\n')) {
            if (line.endsWith(u'\r'))
                line.chop(1);
            while (!line.isEmpty() && (line.front() == u' ' || line.front() == u'\t'))
                line = line.mid(1);
            if (line.isEmpty() || line.front() == u'#')
                continue;
            if (line.front() == u'[') {
                const qsizetype close = line.indexOf(u']');
                group = close > 1 ? &groups[line.mid(1, close - 1).toString()] : nullptr;
                continue;
            }
            const qsizetype eq = line.indexOf(u'=');
            if (group == nullptr || eq <= 0)
                continue;
            QStringView key = line.left(eq);
            while (!key.isEmpty() && (key.back() == u' ' || key.back() == u'\t'))
                key.chop(1);
            if (key.isEmpty() || key.contains(u'['))
                continue;
            QStringView value = line.mid(eq + 1);
            while (!value.isEmpty() && (value.front() == u' ' || value.front() == u'\t'))
                value = value.mid(1);
            const QString name = key.toString();
            if (!group->contains(name))
                group->insert(name, value.toString());
        }
    }

    // The value as written; empty when missing.
    QString Value(const QString& group, const QString& key) const
    {
        const auto g = groups.constFind(group);
        return g == groups.constEnd() ? QString() : g->value(key);
    }

private:
    QHash<QString, QHash<QString, QString>> groups;
};

// The string escapes of desktop entry values: \s \n \t \r \\.
QString UnescapeValue(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[++i].unicode()) {
        case u's': out += u' '; break;
        case u'n': out += u'\n'; break;
        case u't': out += u'\t'; break;
        case u'r': out += u'\r'; break;
        case u'\\': out += u'\\'; break;
        default: out += u'\\'; out += value[i]; break; // kept for the Exec quoting rules
        }
    }
    return out;
}

// The mimeapps.list files, most important first.
QStringList MimeAppsLists()
{
    QStringList desktops;
    for (const QString& name : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        desktops.append(name.toLower());
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    folders += QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    QStringList files;
    for (const QString& folder : folders) {
        for (const QString& desktop : desktops)
            files.append(folder + u'/' + desktop + QStringLiteral("-mimeapps.list"));
        files.append(folder + QStringLiteral("/mimeapps.list"));
    }
    return files;
}

QStringList DesktopIds(const QString& value)
{
    return value.split(u';', Qt::SkipEmptyParts);
}

// The installed application of a desktop file id; the first folder that
// holds the id decides (a user's copy overrides the system's).
bool LoadApp(const QString& id, sDefaultApp& app)
{
    if (id.contains(u'/') || !id.endsWith(QLatin1String(".desktop")))
        return false;
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        const QString path = folder + u'/' + id;
        if (!QFileInfo(path).isFile())
            continue;
        const TDesktopEntryFile entry(path);
        const auto read = [&](const char* key) {
            return UnescapeValue(entry.Value(kDesktopEntry, QLatin1String(key)));
        };
        const QString type = read("Type");
        if ((!type.isEmpty() && type != QLatin1String("Application")) || read("Hidden") == QLatin1String("true"))
            return false;
        const QString tryExec = read("TryExec");
        if (!tryExec.isEmpty() && QStandardPaths::findExecutable(tryExec).isEmpty()
            && !QFileInfo(tryExec).isExecutable())
            return false;
        const QStringList command = SplitExecLine(read("Exec"));
        if (command.isEmpty())
            return false;
        QString program = command.front();
        program = QFileInfo(program).isAbsolute() ? (QFileInfo(program).isExecutable() ? program : QString())
                                                  : QStandardPaths::findExecutable(program);
        if (program.isEmpty())
            return false;
        app.desktopFile = path;
        app.program = program;
        app.command = command;
        app.name = read("Name");
        app.icon = read("Icon");
        return true;
    }
    return false;
}

bool FindForType(const QString& type, const QStringList& lists, sDefaultApp& app)
{
    for (const char* section : {"Default Applications", "Added Associations"}) {
        for (const QString& list : lists) {
            const TDesktopEntryFile entries(list);
            for (const QString& id : DesktopIds(entries.Value(QLatin1String(section), type)))
                if (LoadApp(id, app))
                    return true;
        }
    }
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        const TDesktopEntryFile cache(folder + QStringLiteral("/mimeinfo.cache"));
        for (const QString& id : DesktopIds(cache.Value(QStringLiteral("MIME Cache"), type)))
            if (LoadApp(id, app))
                return true;
    }
    return false;
}

// A word of the command line with its field codes expanded; empty words
// that were only a dropped code are left out by the caller.
QStringList ExpandWord(const QString& word, const sDefaultApp& app, const QString& file, bool& usedFile)
{
    const QString url = LocalFileUrl(file).toString(QUrl::FullyEncoded);
    if (word == QLatin1String("%f") || word == QLatin1String("%F")) {
        usedFile = true;
        return {file};
    }
    if (word == QLatin1String("%u") || word == QLatin1String("%U")) {
        usedFile = true;
        return {url};
    }
    if (word == QLatin1String("%i"))
        return app.icon.isEmpty() ? QStringList() : QStringList{QStringLiteral("--icon"), app.icon};
    QString out;
    bool onlyCodes = true;
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (word[i] != u'%' || i + 1 == word.size()) {
            out += word[i];
            onlyCodes = false;
            continue;
        }
        switch (word[++i].unicode()) {
        case u'%': out += u'%'; onlyCodes = false; break;
        case u'f': case u'F': out += file; usedFile = true; onlyCodes = false; break;
        case u'u': case u'U': out += url; usedFile = true; onlyCodes = false; break;
        case u'c': out += app.name; onlyCodes = false; break;
        case u'k': out += app.desktopFile; onlyCodes = false; break;
        default: break; // deprecated or unknown codes are removed
        }
    }
    if (out.isEmpty() && onlyCodes)
        return {};
    return {out};
}

} // namespace

bool TDesktopShellOpener::OpenDocument(const QString& file)
{
    const QUrl url = LocalFileUrl(file);
    return !url.isEmpty() && QDesktopServices::openUrl(url);
}

bool TDesktopShellOpener::StartProgram(const QString& program, const QStringList& arguments)
{
    return StartProcessDetached(program, arguments);
}

bool TDesktopShellOpener::OpenAddress(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && !url.isRelative() && QDesktopServices::openUrl(url);
}

bool IsWebAddress(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
           && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

TShellOpener& ShellOpener()
{
    static TDesktopShellOpener desktop;
    TShellOpener* opener = gOpener.load();
    return opener != nullptr ? *opener : desktop;
}

TShellOpener* SetShellOpener(TShellOpener* opener)
{
    return gOpener.exchange(opener);
}

QStringList SplitExecLine(const QString& exec)
{
    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == u'"') {
                quoted = false;
            } else if (c == u'\\' && i + 1 < exec.size()
                       && QStringView(u"\"`$\\").contains(exec[i + 1])) {
                word += exec[++i];
            } else {
                word += c;
            }
        } else if (c == u' ' || c == u'\t' || c == u'\n') {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
        } else if (c == u'"') {
            quoted = true;
            inWord = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted)
        return {};
    if (inWord)
        words.append(word);
    return words;
}

bool FindDefaultApp(const QString& fileNameOrExtension, sDefaultApp& app)
{
    if (fileNameOrExtension.isEmpty())
        return false;
    // A bare extension (".txt") is matched as a name with that extension;
    // the MIME globs take a leading dot for a hidden name without one.
    const QString name = fileNameOrExtension.startsWith(u'.') ? QStringLiteral("file") + fileNameOrExtension
                                                             : fileNameOrExtension;
    const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return false;
    const QStringList lists = MimeAppsLists();
    QStringList names{type.name()};
    names += type.aliases();
    names += type.allAncestors();
    // Every type descends from the generic one; its application is no association.
    names.removeAll(QStringLiteral("application/octet-stream"));
    for (const QString& name : names)
        if (FindForType(name, lists, app))
            return true;
    return false;
}

QStringList DefaultAppArguments(const sDefaultApp& app, const QString& file)
{
    QStringList arguments;
    bool usedFile = false;
    for (qsizetype i = 1; i < app.command.size(); ++i)
        arguments += ExpandWord(app.command[i], app, file, usedFile);
    if (!usedFile)
        arguments.append(file);
    return arguments;
}
