#pragma once

// Archives of a search whose listings the test gives: no tool runs, and
// nothing can be extracted.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <QString>

#include "devices/Zip.h"

namespace testutil {

// One archive's listing: its members, and how many more the listing left
// out past its cap; or the tool's result when it could not list it.
struct sListedArchive
{
    std::vector<TZipEntry> entries;
    int pastCap = 0;
    int result = 0;
};

// A member of a listing.
inline TZipEntry ListedMember(const QString& folder, const QString& name, std::uint64_t size,
                              bool ambiguous = false)
{
    TZipEntry entry;
    entry.folder = folder;
    entry.name = name;
    entry.size = size;
    entry.ambiguous = ambiguous;
    return entry;
}

// The archive objects of a search: each lists what the map holds for its
// path; a path the map does not hold is no archive. The map outlives the
// search.
inline TZipFactory ListedArchives(const std::map<QString, sListedArchive>* archives)
{
    class TListed : public TZip
    {
    public:
        explicit TListed(const sListedArchive* archive) : archive_(archive) {}
        int List(int) override
        {
            listed_ = archive_->result == 0;
            return archive_->result;
        }
        int GetNumEntries() const override { return listed_ ? int(archive_->entries.size()) : 0; }
        int MembersPastCap() const override { return listed_ ? archive_->pastCap : 0; }
        const TZipEntry& GetEntry(int index) const override { return archive_->entries.at(std::size_t(index)); }
        const TZipEntry* FindEntry(const QString&) const override { return nullptr; }

    private:
        const sListedArchive* archive_;
        bool listed_ = false;
    };
    return [archives](const QString& path) -> std::unique_ptr<TZip> {
        const auto found = archives->find(path);
        if (found == archives->end())
            return nullptr;
        return std::make_unique<TListed>(&found->second);
    };
}

} // namespace testutil
