// The listing of an archive: the tool's table read line by line, its
// members, the ones left out for their names or past the cap, and what it
// tells of the whole archive.

#include "devices/Zip.h"

#include <algorithm>
#include <functional>

#include <xxhash.h>

#include "lib/LibSpec.h"
#include "platform/FileNameCodec.h"
#include "platform/FileSystem.h"
#include "platform/LogLevels.h"
#include "platform/WinError.h"
#include "platform/WinTime.h"

namespace {

constexpr qsizetype kNameColumn = 53; // 0-based start of the member's path in a listing line
constexpr qsizetype kAttributeColumn = 20;
// A listing line past this size is unreadable: only its start is kept, for the log.
constexpr qsizetype kMaxLineBytes = 64 * 1024;
// The unreadable lines of one listing logged one by one; the others are counted.
constexpr qsizetype kMaxLineWarnings = 20;
// The listing is read in pieces of this size.
constexpr std::int64_t kListingPieceBytes = 1 << 20;

// Digits only, the whole field.
bool ParseDigits(QStringView field, std::uint64_t& value)
{
    if (field.isEmpty())
        return false;
    value = 0;
    for (const QChar c : field) {
        if (c < u'0' || c > u'9' || value > (~std::uint64_t(0) - 9) / 10)
            return false;
        value = value * 10 + std::uint64_t(c.unicode() - u'0');
    }
    return true;
}

// The rule of 19 "-" that opens and closes a listing's table.
bool IsTableRule(const QByteArray& line)
{
    if (line.size() < 19)
        return false;
    for (qsizetype i = 0; i < 19; ++i)
        if (line[i] != '-')
            return false;
    return true;
}

// The lines of a listing's table, between its two rules, from the pieces
// of its output: "\r\n" ends one line, as does "\r" or "\n" alone. A line
// past kMaxLineBytes is handed cut to its start.
class TTableLines
{
public:
    using TLine = std::function<void(const QByteArray& line, bool cut)>;
    explicit TTableLines(TLine line) : line_(std::move(line)) {}

    void Feed(const char* bytes, qsizetype size)
    {
        const char* at = bytes;
        const char* const end = bytes + size;
        while (at < end && stage_ < 2) {
            if (afterCr_) {
                afterCr_ = false;
                if (*at == '\n') {
                    ++at;
                    continue;
                }
            }
            const char* stop = at;
            while (stop < end && *stop != '\n' && *stop != '\r')
                ++stop;
            const qsizetype room = kMaxLineBytes - text_.size();
            if (stop - at > room)
                cut_ = true;
            text_.append(at, std::min<qsizetype>(stop - at, room));
            if (stop == end)
                break;
            afterCr_ = *stop == '\r';
            Ended();
            at = stop + 1;
        }
    }
    // The last line, when the output does not end with a line break.
    void End()
    {
        if (stage_ < 2 && (!text_.isEmpty() || cut_))
            Ended();
    }

private:
    void Ended()
    {
        if (IsTableRule(text_))
            ++stage_;
        else if (stage_ == 1)
            line_(text_, cut_);
        text_.resize(0); // its room serves the next line
        cut_ = false;
    }

    TLine line_;
    int stage_ = 0; // 0 before the table, 1 in it, 2 after it
    QByteArray text_;
    bool cut_ = false;
    bool afterCr_ = false; // the last byte was a "\r", whose "\n" ends no second line
};

// The hash of a member's path as the listing prints it.
std::uint64_t PathHash(const QByteArray& line)
{
    return XXH3_64bits(line.constData() + kNameColumn, std::size_t(line.size() - kNameColumn));
}

bool Contains(const std::vector<std::uint64_t>& sorted, std::uint64_t hash)
{
    return std::binary_search(sorted.begin(), sorted.end(), hash);
}

} // namespace

bool IsSafeArchiveMember(const TZipEntry& entry)
{
    const auto badPart = [](QStringView part) {
        return part.isEmpty() || part == u"." || part == u".." || part.contains(QChar(0));
    };
    if (badPart(entry.name) || entry.name.contains(u'/'))
        return false;
    if (entry.folder.isEmpty())
        return true;
    if (entry.folder.startsWith(u'/'))
        return false;
    for (const QStringView part : QStringView(entry.folder).split(u'/'))
        if (badPart(part))
            return false;
    return true;
}

int TZipTool::List(int mode)
{
    if (mode == eZipOutput::None)
        return eZipResult::NotStarted;
    Log(__LINE__, QStringLiteral("List"), QStringLiteral("TZip::List enter"), eLogLevel::Verbose, archivePath_);
    outputText_.clear();
    entries_.clear();
    membersPastCap_ = 0;
    namesLeftOut_ = 0;
    totals_ = sZipTotals();
    commandLine_ = setup_.toolPath + QStringLiteral(" l \"") + archivePath_ + QStringLiteral("\" -sccUTF-8 -bd -p");
    operationTag_ = QStringLiteral("LIST_");
    const QStringList arguments{QStringLiteral("l"),    QStringLiteral("-sccUTF-8"), QStringLiteral("-bd"),
                                QStringLiteral("-p"),   QStringLiteral("-spd"),      QStringLiteral("--"),
                                archivePath_};
    listing_ = sListing();
    listing_.active = true;
    int result = eZipResult::NotStarted;
    // The tool may write one byte past the bound, which tells a listing
    // that passed it.
    if (Begin(mode, arguments, QString(), kZipListingMaxBytes + 1)) {
        // The listing reads the archive's headers, at worst all of it.
        result = End(mode, ZipTimeLimitMs(ArchiveSize(), setup_.timeFloorMs));
    }
    if (result != 0) {
        entries_.clear();
        membersPastCap_ = 0;
        namesLeftOut_ = 0;
        totals_ = sZipTotals();
    }
    listing_ = sListing();
    Log(__LINE__, QStringLiteral("List"), QStringLiteral("TZip::List exit"), eLogLevel::Verbose, archivePath_);
    return result;
}

bool TZipTool::ReadListing(int mode, const std::function<void(const char*, qsizetype)>& piece)
{
    if (mode == eZipOutput::Pipe) {
        piece(outputBytes_.constData(), outputBytes_.size());
        return true;
    }
    TFileHandle file(OpenFileEx(outputFileName_, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                OPEN_EXISTING));
    const std::int64_t size = file.IsOpen() ? FileSizeOf(file.Get()) : -1;
    if (size < 0) {
        Log(__LINE__, QStringLiteral("LoadOutputFile"), QStringLiteral("Open output zip file failed!"),
            eLogLevel::Error, outputFileName_, GetLastError());
        return false;
    }
    QByteArray bytes;
    for (std::int64_t offset = 0; offset < std::min(size, kZipListingMaxBytes);) {
        const std::int64_t length = std::min({kListingPieceBytes, size - offset, kZipListingMaxBytes - offset});
        bytes.resize(qsizetype(length));
        if (!ReadAllAt(file.Get(), bytes.data(), std::size_t(length), std::uint64_t(offset))) {
            Log(__LINE__, QStringLiteral("LoadOutputFile"), QStringLiteral("Read output zip file failed!"),
                eLogLevel::Error, outputFileName_, GetLastError());
            return false;
        }
        piece(bytes.constData(), bytes.size());
        offset += length;
    }
    return true;
}

bool TZipTool::ParseListing(int mode)
{
    const auto readTable = [this, mode](const TTableLines::TLine& line) {
        TTableLines lines(line);
        if (!ReadListing(mode, [&lines](const char* bytes, qsizetype size) { lines.Feed(bytes, size); }))
            return false;
        lines.End();
        return true;
    };
    // First every path listed, folders and members named to climb out
    // among them: a path listed twice names two entries.
    std::vector<std::uint64_t> paths;
    if (!readTable([&paths](const QByteArray& line, bool cut) {
            // A cut line's path is longer than any other's.
            if (!cut && line.size() > kNameColumn)
                paths.push_back(PathHash(line));
        }))
        return false;
    std::sort(paths.begin(), paths.end());
    // Then the paths that are the folders of others: each "/" of a path
    // ends one (of a cut line's too, as far as it was kept).
    std::vector<std::uint64_t> folders;
    XXH3_state_t* state = XXH3_createState();
    const bool read = state != nullptr && readTable([&](const QByteArray& line, bool) {
        if (line.size() <= kNameColumn)
            return;
        XXH3_64bits_reset(state);
        const char* begin = line.constData() + kNameColumn;
        const char* const end = line.constData() + line.size();
        for (const char* at = begin; at < end; ++at) {
            if (*at != '/' || at == begin)
                continue;
            XXH3_64bits_update(state, begin, std::size_t(at - begin));
            begin = at;
            const std::uint64_t folder = XXH3_64bits_digest(state);
            if (Contains(paths, folder))
                folders.push_back(folder);
        }
    });
    XXH3_freeState(state);
    if (!read)
        return false;
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    // Then the entries.
    if (!readTable([&](const QByteArray& line, bool cut) { ListingLine(line, cut, paths, folders); }))
        return false;
    EndListing();
    return true;
}

void TZipTool::EndListing()
{
    totals_.plain = totals_.files > 0 && listing_.skipped == 0 && listing_.leftOutKept == 0 && namesLeftOut_ == 0;
    for (const TZipEntry& entry : entries_) {
        const QString path = entry.folder.isEmpty() ? entry.name : entry.folder + u'/' + entry.name;
        if (!IsListableMemberPath(path)) {
            totals_.paths = QByteArray();
            break;
        }
        totals_.paths += path.toUtf8();
        totals_.paths += '\n';
    }
    totals_.paths.squeeze(); // kept for as long as the search
    if (listing_.skipped > kMaxLineWarnings)
        Log(__LINE__, QStringLiteral("List"), QStringLiteral("Unreadable listing lines skipped!"), eLogLevel::Warning,
            archivePath_ + QStringLiteral(" Lines=") + QString::number(listing_.skipped));
    if (membersPastCap_ > 0)
        Log(__LINE__, QStringLiteral("List"), QStringLiteral("Archive members past the cap left out!"),
            eLogLevel::Warning,
            archivePath_ + QStringLiteral(" Members=") + QString::number(kZipMaxMembers) + QStringLiteral(" LeftOut=")
                + QString::number(membersPastCap_));
    if (namesLeftOut_ > 0)
        Log(__LINE__, QStringLiteral("List"), QStringLiteral("Archive members left out for their names!"),
            eLogLevel::Warning,
            archivePath_ + QStringLiteral(" Kept=") + QString::number(kZipMaxMembers) + QStringLiteral(" LeftOut=")
                + QString::number(namesLeftOut_));
}

void TZipTool::ListingLine(const QByteArray& bytes, bool cut, const std::vector<std::uint64_t>& paths,
                           const std::vector<std::uint64_t>& folders)
{
    const QString line = DecodeFileName(bytes);
    if (line.size() <= kNameColumn || cut) {
        if (++listing_.skipped <= kMaxLineWarnings)
            Log(__LINE__, QStringLiteral("List"), QStringLiteral("Unreadable listing line skipped!"),
                eLogLevel::Warning, archivePath_ + QStringLiteral("\r\n") + line);
        return;
    }
    if (bytes[kAttributeColumn] == 'D')
        return; // a folder
    TZipEntry entry;
    if (!ParseEntryLine(line, entry))
        return;
    ++totals_.files;
    totals_.bytes += entry.size;
    totals_.largest = std::max(totals_.largest, entry.size);
    const std::uint64_t path = PathHash(bytes);
    const auto [first, last] = std::equal_range(paths.begin(), paths.end(), path);
    entry.ambiguous = last - first > 1;
    entry.folderOfOther = Contains(folders, path);
    // Members left out for their names take no place under the cap.
    bool keep = false;
    if (IsLeftOutForName(entry)) {
        keep = listing_.leftOutKept < kZipMaxMembers;
        if (keep)
            ++listing_.leftOutKept;
        else
            ++namesLeftOut_;
    } else {
        keep = listing_.taken < kZipMaxMembers;
        if (keep)
            ++listing_.taken;
        else
            ++membersPastCap_;
    }
    if (keep)
        entries_.push_back(std::move(entry));
}

bool TZipTool::ParseEntryLine(const QString& line, TZipEntry& entry)
{
    const auto skip = [&] {
        if (++listing_.skipped <= kMaxLineWarnings)
            Log(__LINE__, QStringLiteral("List"), QStringLiteral("Unreadable listing line skipped!"),
                eLogLevel::Warning, archivePath_ + QStringLiteral("\r\n") + line);
        return false;
    };
    const QStringView view(line);
    if (view.left(19).trimmed().isEmpty()) {
        // Stream formats (gz, xz, bz2) give their member no time: it takes the
        // archive's, so that a rewritten archive counts as changed.
        if (archiveTime_ == 0) {
            FILETIME creation;
            FILETIME access;
            FILETIME write;
            if (GetFileTimes(archivePath_, creation, access, write))
                archiveTime_ = FileTimeToUInt64(write);
        }
        entry.modified = archiveTime_;
    } else {
        std::uint64_t year = 0;
        std::uint64_t month = 0;
        std::uint64_t day = 0;
        std::uint64_t hour = 0;
        std::uint64_t minute = 0;
        std::uint64_t second = 0;
        SYSTEMTIME time;
        FILETIME converted;
        if (!ParseDigits(view.mid(0, 4), year) || !ParseDigits(view.mid(5, 2), month) || !ParseDigits(view.mid(8, 2), day)
            || !ParseDigits(view.mid(11, 2), hour) || !ParseDigits(view.mid(14, 2), minute)
            || !ParseDigits(view.mid(17, 2), second))
            return skip();
        time.wYear = std::uint16_t(year);
        time.wMonth = std::uint16_t(month);
        time.wDay = std::uint16_t(day);
        time.wHour = std::uint16_t(hour);
        time.wMinute = std::uint16_t(minute);
        time.wSecond = std::uint16_t(second);
        if (!SystemTimeToFileTime(time, converted))
            return skip();
        entry.modified = FileTimeToUInt64(converted);
    }
    if (!ParseDigits(view.mid(26, 12).trimmed(), entry.size))
        return skip();
    const QStringView path = view.mid(kNameColumn);
    const qsizetype slash = path.lastIndexOf(u'/');
    entry.name = path.mid(slash + 1).toString();
    // The members of one folder share its text.
    const QStringView folder = path.left(std::max<qsizetype>(0, slash));
    if (folder != listing_.lastFolder)
        listing_.lastFolder = folder.toString();
    entry.folder = listing_.lastFolder;
    return true;
}

const TZipEntry& TZipTool::GetEntry(int index) const
{
    if (index < 0 || index >= int(entries_.size()))
        return TZip::GetEntry(index);
    return entries_[std::size_t(index)];
}
