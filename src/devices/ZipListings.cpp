#include "devices/ZipListings.h"

#include <utility>
#include <vector>

#include "lib/LibGenTextNormalize.h"
#include "platform/FileSystem.h"

namespace {

// A hash of a member's folder and name, with ASCII letters folded or not.
std::uint64_t PathHash(QStringView folder, QStringView name, bool fold)
{
    std::uint64_t hash = 14695981039346656037ull;
    const auto add = [&hash, fold](char16_t c) {
        if (fold && c >= u'A' && c <= u'Z')
            c = char16_t(c + (u'a' - u'A'));
        hash = (hash ^ c) * 1099511628211ull;
    };
    for (const QChar c : folder)
        add(c.unicode());
    // The folder and the name never run into each other.
    add(u'/');
    for (const QChar c : name)
        add(c.unicode());
    return hash;
}

} // namespace

struct TZipListings::sListing
{
    std::unique_ptr<TZip> zip;
    // The first entry of each path (exact, and with ASCII letters folded),
    // by the path's hash; the paths of one hash are nearly always one.
    std::unordered_map<std::uint64_t, std::vector<int>> exact;
    std::unordered_map<std::uint64_t, std::vector<int>> folded;
};

namespace {

bool SameExact(const TZipEntry& a, const TZipEntry& b)
{
    return a.name == b.name && a.folder == b.folder;
}

bool SameFolded(const TZipEntry& a, const TZipEntry& b)
{
    return CompareText(a.name, b.name) == 0 && CompareText(a.folder, b.folder) == 0;
}

// Files the entry under its hash unless an earlier entry of its path is there.
template <class Same>
void Index(std::unordered_map<std::uint64_t, std::vector<int>>& index, const TZip& zip, std::uint64_t hash, int i,
           Same same)
{
    std::vector<int>& bucket = index[hash];
    const TZipEntry& entry = zip.GetEntry(i);
    for (const int earlier : bucket)
        if (same(zip.GetEntry(earlier), entry))
            return;
    bucket.push_back(i);
}

template <class Same>
const TZipEntry* Find(const std::unordered_map<std::uint64_t, std::vector<int>>& index, const TZip& zip,
                      std::uint64_t hash, const TZipEntry& wanted, Same same)
{
    const auto bucket = index.find(hash);
    if (bucket == index.end())
        return nullptr;
    for (const int i : bucket->second)
        if (same(zip.GetEntry(i), wanted))
            return &zip.GetEntry(i);
    return nullptr;
}

} // namespace

TZipListings::TZipListings(TZipFactory factory, const std::atomic<bool>* cancel)
    : factory_(std::move(factory)), cancel_(cancel)
{
}

TZipListings::~TZipListings() = default;

void TZipListings::Clear()
{
    byPath_.clear();
}

const TZipListings::sListing* TZipListings::Listing(const QString& archivePath)
{
    const auto known = byPath_.find(archivePath);
    if (known != byPath_.end())
        return known->second.get();
    std::unique_ptr<sListing>& listing = byPath_[archivePath];
    WIN32_FILE_ATTRIBUTE_DATA data;
    // An archive that cannot be read has no members: the tool is not run.
    if (!factory_ || !GetFileAttributesExW(archivePath, data))
        return nullptr;
    auto made = std::make_unique<sListing>();
    made->zip = factory_(archivePath);
    if (!made->zip)
        return nullptr;
    made->zip->SetCancel(cancel_);
    ++listings_;
    if (made->zip->List(eZipOutput::File) != 0)
        return nullptr;
    const TZip& zip = *made->zip;
    const int count = zip.GetNumEntries();
    made->exact.reserve(std::size_t(count));
    made->folded.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const TZipEntry& entry = zip.GetEntry(i);
        Index(made->exact, zip, PathHash(entry.folder, entry.name, false), i, SameExact);
        Index(made->folded, zip, PathHash(entry.folder, entry.name, true), i, SameFolded);
    }
    listing = std::move(made);
    return listing.get();
}

const TZipEntry* TZipListings::FindEntry(const QString& archivePath, const QString& innerPath)
{
    const sListing* listing = Listing(archivePath);
    if (listing == nullptr)
        return nullptr;
    const qsizetype slash = innerPath.lastIndexOf(u'/');
    TZipEntry wanted;
    wanted.name = innerPath.mid(slash + 1);
    wanted.folder = slash < 0 ? QString() : innerPath.left(slash);
    const TZip& zip = *listing->zip;
    if (const TZipEntry* entry =
            Find(listing->exact, zip, PathHash(wanted.folder, wanted.name, false), wanted, SameExact))
        return entry;
    return Find(listing->folded, zip, PathHash(wanted.folder, wanted.name, true), wanted, SameFolded);
}
