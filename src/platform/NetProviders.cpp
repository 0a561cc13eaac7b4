#include "platform/NetProviders.h"

#include <algorithm>
#include <atomic>

#include <QFile>
#include <QStandardPaths>

#include "platform/FileNameCodec.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/MountTable.h"
#include "platform/ShareMounts.h"
#include "platform/ShareNames.h"
#include "platform/ShareTools.h"
#include "platform/ToolRun.h"
#include "platform/WinError.h"

namespace {

std::atomic<TNetProvider*> gProvider{nullptr};

const QLatin1String kNetworkPrefix("smb://");
const QString kProviderName = QStringLiteral("Desktop network");

// Hands out a fixed list once.
class TListEnum : public TNetEnum
{
public:
    explicit TListEnum(std::vector<NETRESOURCE> entries) : entries_(std::move(entries)) {}
    int Next(std::vector<NETRESOURCE>& entries) override
    {
        entries.clear();
        if (done_)
            return ERROR_NO_MORE_ITEMS;
        done_ = true;
        entries = std::move(entries_);
        return ERROR_SUCCESS;
    }
    int Close() override { return ERROR_SUCCESS; }

private:
    std::vector<NETRESOURCE> entries_;
    bool done_ = false;
};

// Decimal escapes of avahi-browse's parsable output (\032 for a blank) and
// backslash escapes of other characters.
QString UnescapeAvahi(const QByteArray& field)
{
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] != '\\' || i + 1 == field.size()) {
            out.append(field[i]);
            continue;
        }
        const QByteArray digits = field.mid(i + 1, 3);
        bool ok = digits.size() == 3;
        for (char c : digits)
            ok = ok && c >= '0' && c <= '9';
        if (ok && digits.toInt() < 256) {
            out.append(char(digits.toInt()));
            i += 3;
        } else {
            out.append(field[++i]);
        }
    }
    // Decoded as file names are: a leading byte order mark stays.
    return DecodeFileName(out);
}

class TServerList
{
public:
    void Add(const QString& server, const QString& share)
    {
        if (server.isEmpty())
            return;
        const QString name = kNetworkPrefix + server;
        for (auto& [known, shares] : servers_) {
            if (CompareNetworkNames(known, name) == 0) {
                if (!share.isEmpty() && !shares.contains(known + u'/' + share))
                    shares.append(known + u'/' + share);
                return;
            }
        }
        servers_.emplace_back(name, share.isEmpty() ? QStringList() : QStringList{name + u'/' + share});
    }
    std::vector<std::pair<QString, QStringList>> Take() { return std::move(servers_); }

private:
    std::vector<std::pair<QString, QStringList>> servers_;
};

} // namespace

QStringList ParseAvahiBrowse(const QByteArray& output)
{
    QStringList resolved;
    QStringList announced;
    QStringList leftOut;
    const auto take = [&leftOut](QStringList& list, const QString& name) {
        if (IsHostName(name))
            list.append(name);
        else if (!name.isEmpty())
            leftOut.append(name);
    };
    for (const QByteArray& line : output.split('\n')) {
        const QList<QByteArray> fields = line.split(';');
        if (fields.size() >= 7 && fields[0] == "=") {
            QString host = UnescapeAvahi(fields[6]);
            // The root's dot of a fully qualified name.
            if (host.endsWith(u'.'))
                host.chop(1);
            take(resolved, host);
        } else if (fields.size() >= 4 && fields[0] == "+") {
            take(announced, UnescapeAvahi(fields[3]));
        }
    }
    if (!leftOut.isEmpty())
        LogAdd(QStringLiteral("NetProviders"), __LINE__, QStringLiteral("ParseAvahiBrowse"),
               QStringLiteral("Announced names that are no host names left out"), eLogLevel::Warning,
               NamesForLog(leftOut));
    return resolved.isEmpty() ? announced : resolved;
}


TDesktopNetProvider::sSources TDesktopNetProvider::DefaultSources()
{
    const sShareMountSources mounts = ShareMountSources();
    sSources s;
    s.mountInfo = mounts.mountInfo;
    s.gvfsFolder = mounts.gvfsFolder;
    s.avahiBrowse = QStandardPaths::findExecutable(QStringLiteral("avahi-browse"));
    return s;
}

TDesktopNetProvider::TDesktopNetProvider() : sources_(DefaultSources()), followShareMounts_(true) {}

TDesktopNetProvider::TDesktopNetProvider(sSources sources) : sources_(std::move(sources)) {}

std::vector<std::pair<QString, QStringList>> TDesktopNetProvider::Servers(bool withAnnouncements) const
{
    TServerList list;
    const std::vector<sShareMount> mounts = followShareMounts_
                                                ? CurrentShareMounts()
                                                : ReadShareMounts({sources_.mountInfo, sources_.gvfsFolder});
    for (const sShareMount& mount : mounts)
        list.Add(mount.server, mount.share);
    if (withAnnouncements && !sources_.avahiBrowse.isEmpty()) {
        // One that does not end in time lists nothing.
        const sToolRun avahi = RunBoundedTool(sources_.avahiBrowse,
                                              {QStringLiteral("--terminate"), QStringLiteral("--parsable"),
                                               QStringLiteral("--resolve"), QStringLiteral("--no-db-lookup"),
                                               QStringLiteral("_smb._tcp")},
                                              sources_.avahiTimeoutMs, nullptr, sources_.avahiMaxOutput);
        if (avahi.started && !avahi.timedOut) {
            // A line cut at the bound is no entry.
            QByteArray output = avahi.output;
            if (output.size() >= sources_.avahiMaxOutput)
                output.truncate(output.lastIndexOf('\n') + 1);
            for (const QString& host : ParseAvahiBrowse(output))
                list.Add(host, QString());
        }
    }
    return list.Take();
}

int TDesktopNetProvider::OpenEnum(const NETRESOURCE* parent, std::unique_ptr<TNetEnum>& enumeration)
{
    std::vector<NETRESOURCE> entries;
    const auto servers = Servers(parent == nullptr);
    for (const auto& [server, shares] : servers) {
        if (parent == nullptr) {
            entries.push_back({RESOURCEDISPLAYTYPE_SERVER, RESOURCEUSAGE_CONTAINER, server, kProviderName});
        } else if (CompareNetworkNames(parent->remoteName, server) == 0) {
            for (const QString& share : shares)
                entries.push_back({RESOURCEDISPLAYTYPE_SHARE, RESOURCEUSAGE_CONNECTABLE, share, kProviderName});
        }
    }
    enumeration = std::make_unique<TListEnum>(std::move(entries));
    return ERROR_SUCCESS;
}

bool TDesktopNetProvider::GetLastError(int& code, QString& text, QString& providerName)
{
    (void)code;
    (void)text;
    (void)providerName;
    return false; // every failure is a plain error code
}

int NetShareEnum(const QString& server, std::vector<SHARE_INFO_1>& shares, bool withServerList)
{
    NETRESOURCE parent;
    parent.dwDisplayType = RESOURCEDISPLAYTYPE_SERVER;
    parent.dwUsage = RESOURCEUSAGE_CONTAINER;
    parent.remoteName = IsNetworkName(server) ? server : kNetworkPrefix + server;
    std::unique_ptr<TNetEnum> enumeration;
    if (const int opened = NetProvider().OpenEnum(&parent, enumeration); opened != ERROR_SUCCESS || !enumeration)
        return opened != ERROR_SUCCESS ? opened : ERROR_INVALID_HANDLE;
    const QString prefix = parent.remoteName + u'/';
    std::vector<NETRESOURCE> entries;
    int code = ERROR_SUCCESS;
    while ((code = enumeration->Next(entries)) == ERROR_SUCCESS) {
        for (const NETRESOURCE& entry : entries) {
            if (entry.dwDisplayType != RESOURCEDISPLAYTYPE_SHARE || entry.remoteName.size() <= prefix.size()
                || CompareNetworkNames(QStringView(entry.remoteName).left(prefix.size()), prefix) != 0)
                continue;
            SHARE_INFO_1 share;
            share.netname = entry.remoteName.mid(prefix.size());
            if (!IsShareName(share.netname))
                continue;
            share.type = share.netname.endsWith(u'$') ? STYPE_SPECIAL : STYPE_DISKTREE;
            shares.push_back(std::move(share));
        }
    }
    const int closed = enumeration->Close();
    if (code != ERROR_NO_MORE_ITEMS)
        return code;
    if (closed != ERROR_SUCCESS || !withServerList)
        return closed;
    // Then what the server lists, mounted or not.
    std::vector<SHARE_INFO_1> listed;
    const int listing = ListServerShares(parent.remoteName.mid(kNetworkPrefix.size()), listed);
    for (SHARE_INFO_1& share : listed) {
        const bool known = std::any_of(shares.begin(), shares.end(), [&](const SHARE_INFO_1& mounted) {
            return CompareNetworkNames(mounted.netname, share.netname) == 0;
        });
        if (!known)
            shares.push_back(std::move(share));
    }
    return listing;
}

TNetProvider& NetProvider()
{
    static TDesktopNetProvider desktop;
    TNetProvider* provider = gProvider.load();
    return provider != nullptr ? *provider : desktop;
}

TNetProvider* SetNetProvider(TNetProvider* provider)
{
    return gProvider.exchange(provider);
}
