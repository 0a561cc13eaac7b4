#pragma once

// The bridge between the rooms of the archive tool's copies and the rooms
// the other processes of the user take on the same volume (SharedClaims.h):
// while it lives, the volume's claims file is locked, so that what is read
// of the others and what is set of this process's own stand together.
// Its lock is taken before the rooms' lock, never under it, and never while
// a copies' folder is listed or its copies deleted.
//
// Thread safety: one object a thread; the file's lock orders the rest.

#include <cstdint>
#include <optional>

#include <QString>

#include "platform/SharedClaims.h"

class TCopyClaims
{
public:
    // shared: the volume's claims file; empty: this process's rooms alone.
    explicit TCopyClaims(const QString& shared);
    TCopyClaims(const TCopyClaims&) = delete;
    TCopyClaims& operator=(const TCopyClaims&) = delete;

    // The other processes' rooms in flight on the volume (and this
    // process's for other folders there). A claim past the whole volume
    // (volume bytes, -1 when unknown: all it has free and all the claims
    // wrote already) is no room anyone holds: it is not believed, and
    // counts for none (said once in the log).
    std::uint64_t Others(const QString& folder, std::int64_t volume) const;
    // This process's rooms in flight for the folder.
    void Set(const QString& folder, std::uint64_t claimed);
    // Lets the file go before the object ends.
    void Close() { claims_.reset(); }

private:
    std::optional<TSharedClaims> claims_;
};
