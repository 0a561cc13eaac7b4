#include "platform/ShareTools.h"

#include <mutex>

#include <QStandardPaths>

#include "platform/FileNameCodec.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/ShareMounts.h"
#include "platform/ShareNames.h"
#include "platform/ToolRun.h"
#include "platform/WinError.h"

namespace {

std::mutex gToolsLock;
bool gToolsSet = false;
sShareTools gTools;

bool Mentions(const QByteArray& output, std::initializer_list<const char*> texts)
{
    for (const char* text : texts)
        if (output.contains(text))
            return true;
    return false;
}

// The tool's words for a server or share that wants a user name and
// password: smbclient's status names, gio's prompts and GVfs's messages.
bool WantsCredentials(const QByteArray& output)
{
    return Mentions(output, {"NT_STATUS_ACCESS_DENIED", "NT_STATUS_LOGON_FAILURE", "NT_STATUS_WRONG_PASSWORD",
                             "NT_STATUS_ACCOUNT_", "Password", "password", "Permission denied"});
}

// gio without GVfs, or without its network support, cannot do it at all.
bool NotSupported(const QByteArray& output)
{
    return Mentions(output, {"not supported", "implement mount"});
}

// The tools write their messages to standard error, and their prompts to
// standard output.
int Failure(const sToolRun& run)
{
    if (run.stopped)
        return ERROR_CANCELLED;
    if (WantsCredentials(run.errors) || WantsCredentials(run.output))
        return ERROR_ACCESS_DENIED;
    if (run.timedOut)
        return ERROR_TIMEOUT;
    return NotSupported(run.errors) || NotSupported(run.output) ? ERROR_NOT_SUPPORTED : ERROR_BAD_NETPATH;
}

// One entry for the names a listing left out, however many.
void LogLeftOut(const QString& function, const QStringList& names)
{
    if (!names.isEmpty())
        LogAdd(QStringLiteral("ShareTools"), __LINE__, function,
               QStringLiteral("Listed share names that are no share names left out"), eLogLevel::Warning,
               NamesForLog(names));
}

void AddShare(const QString& name, std::uint32_t type, std::vector<SHARE_INFO_1>& shares, QStringList& leftOut)
{
    if (!IsShareName(name)) {
        leftOut.append(name);
        return;
    }
    SHARE_INFO_1 share;
    share.netname = name;
    share.type = name.endsWith(u'$') ? type | STYPE_SPECIAL : type;
    shares.push_back(std::move(share));
}

// The share's name in a URI: its bytes, percent-escaped.
bool ShareUri(const QString& server, const QString& share, QString& uri)
{
    QByteArray name;
    if (!IsHostName(server) || !IsShareName(share) || !EncodeFileName(share, name))
        return false;
    uri = QStringLiteral("smb://") + server + u'/' + QString::fromLatin1(name.toPercentEncoding());
    return true;
}

} // namespace

sShareTools DefaultShareTools()
{
    sShareTools tools;
    tools.smbclient = QStandardPaths::findExecutable(QStringLiteral("smbclient"));
    tools.gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    return tools;
}

sShareTools ShareTools()
{
    {
        const std::lock_guard<std::mutex> guard(gToolsLock);
        if (gToolsSet)
            return gTools;
    }
    // Looked up once; the PATH of a running program does not change.
    static const sShareTools defaults = DefaultShareTools();
    return defaults;
}

void SetShareTools(const sShareTools& tools)
{
    const std::lock_guard<std::mutex> guard(gToolsLock);
    gTools = tools;
    gToolsSet = true;
}

void ResetShareTools()
{
    const std::lock_guard<std::mutex> guard(gToolsLock);
    gToolsSet = false;
}

void ParseSmbclientShares(const QByteArray& output, std::vector<SHARE_INFO_1>& shares)
{
    QStringList leftOut;
    for (const QByteArray& line : output.split('\n')) {
        // "type|name|comment"; the comment may hold "|" itself.
        const QList<QByteArray> fields = line.trimmed().split('|');
        if (fields.size() < 3 || fields[1].isEmpty())
            continue;
        std::uint32_t type = 0;
        if (fields[0] == "Disk")
            type = STYPE_DISKTREE;
        else if (fields[0] == "Printer")
            type = STYPE_PRINTQ;
        else if (fields[0] == "IPC")
            type = STYPE_IPC;
        else
            continue; // the server's and workgroup's lines
        AddShare(DecodeFileName(fields[1]), type, shares, leftOut);
    }
    LogLeftOut(QStringLiteral("ParseSmbclientShares"), leftOut);
}

void ParseGioShares(const QString& server, const QByteArray& output, std::vector<SHARE_INFO_1>& shares)
{
    QByteArray prefix;
    if (!EncodeFileName(QStringLiteral("smb://") + server + u'/', prefix))
        return;
    QStringList leftOut;
    for (const QByteArray& line : output.split('\n')) {
        if (line.size() <= prefix.size() || qstrnicmp(line.constData(), prefix.constData(), uint(prefix.size())) != 0)
            continue; // a message, or another place
        QByteArray name = line.mid(prefix.size());
        if (name.endsWith('/'))
            name.chop(1);
        if (name.isEmpty())
            continue;
        // Escaped as a URI is: a "/" in the name, escaped, is still a "/".
        AddShare(DecodeFileName(QByteArray::fromPercentEncoding(name)), STYPE_DISKTREE, shares, leftOut);
    }
    LogLeftOut(QStringLiteral("ParseGioShares"), leftOut);
}

int ListServerShares(const QString& server, std::vector<SHARE_INFO_1>& shares, const std::atomic<bool>* stop)
{
    if (!IsHostName(server))
        return ERROR_BAD_NETPATH;
    const sShareTools tools = ShareTools();
    int result = ERROR_NOT_SUPPORTED;
    if (!tools.smbclient.isEmpty()) {
        const sToolRun run = RunBoundedTool(tools.smbclient,
                                            {QStringLiteral("-L"), QStringLiteral("//") + server,
                                             QStringLiteral("-N"), QStringLiteral("-g")},
                                            tools.listTimeoutMs, stop);
        if (run.stopped)
            return ERROR_CANCELLED;
        if (run.started && run.exitCode == 0) {
            ParseSmbclientShares(run.output, shares);
            return ERROR_SUCCESS;
        }
        if (run.started) {
            result = Failure(run);
            // gio may log in with what the desktop keeps; another failure
            // is the network's, which gio would meet too.
            if (result != ERROR_ACCESS_DENIED)
                return result;
        }
    }
    if (tools.gio.isEmpty())
        return result;
    // Each share as its location ("-u"): a line that is none is no share.
    const sToolRun run = RunBoundedTool(
        tools.gio, {QStringLiteral("list"), QStringLiteral("-u"), QStringLiteral("smb://") + server + u'/'},
        tools.listTimeoutMs, stop);
    if (!run.started && !run.stopped)
        return result;
    if (run.exitCode == 0) {
        ParseGioShares(server, run.output, shares);
        return ERROR_SUCCESS;
    }
    const int failure = Failure(run);
    // smbclient's answer stands over gio's lack of network support.
    return failure == ERROR_NOT_SUPPORTED && result == ERROR_ACCESS_DENIED ? result : failure;
}

int MountNetworkShare(const QString& server, const QString& share, const std::atomic<bool>* stop)
{
    QString uri;
    if (!ShareUri(server, share, uri))
        return ERROR_BAD_NETPATH;
    const sShareTools tools = ShareTools();
    if (tools.gio.isEmpty())
        return ERROR_NOT_SUPPORTED;
    const sToolRun run = RunBoundedTool(tools.gio, {QStringLiteral("mount"), uri}, tools.mountTimeoutMs, stop);
    if (run.stopped)
        return ERROR_CANCELLED;
    if (!run.started)
        return ERROR_NOT_SUPPORTED;
    if (run.exitCode == 0 || run.errors.contains("already mounted") || run.output.contains("already mounted"))
        return ERROR_SUCCESS;
    return Failure(run);
}
