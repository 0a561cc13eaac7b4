#pragma once

// The listings of the archives that one look at many of their members reads:
// each archive is listed once, when its first member is looked for, and its
// members are found in an index of that listing, so that looking at n
// members of an archive costs one run of the archive tool and n look-ups.
// The listings are kept by the archive's path until they are cleared: a look
// that ends drops them, and the next look lists the archives as they then
// are. An archive that cannot be read has no members, and the tool is not
// run for it.
//
// Thread safety: a TZipListings belongs to the thread that made it.

#include <atomic>
#include <memory>
#include <unordered_map>

#include <QHashFunctions>
#include <QString>

#include "devices/Zip.h"

class TZipListings
{
public:
    // factory makes the archive objects (empty: no archive can be listed);
    // cancel (may be null) ends a listing under way, which then gives no
    // members.
    explicit TZipListings(TZipFactory factory, const std::atomic<bool>* cancel = nullptr);
    ~TZipListings();
    TZipListings(const TZipListings&) = delete;
    TZipListings& operator=(const TZipListings&) = delete;

    // The entry of the archive's listing at the inner path ("/"-separated),
    // by the rule of TZip::FindEntry: an exact match first, else the first
    // that differs only in the case of ASCII letters. Null when the archive
    // cannot be read or listed, or lists no such member.
    const TZipEntry* FindEntry(const QString& archivePath, const QString& innerPath);
    // Forgets the listings made so far (a look that is done with their
    // archives gives their memory back).
    void Clear();
    // The runs of the archive tool so far.
    int Listings() const { return listings_; }

private:
    struct sListing;
    // The listing of the archive at the path, made at its first look; null
    // when the archive cannot be read or listed.
    const sListing* Listing(const QString& archivePath);

    TZipFactory factory_;
    const std::atomic<bool>* cancel_;
    struct sPathHash
    {
        std::size_t operator()(const QString& path) const { return qHash(path); }
    };
    // Each archive's listing by its path (null: the archive cannot be read or listed).
    std::unordered_map<QString, std::unique_ptr<sListing>, sPathHash> byPath_;
    int listings_ = 0;
};
