#pragma once

// The pool of shared texts: one copy of each distinct text, so that the many
// scan items that share a file name or a folder hold a pointer to one pooled
// string each. Texts are never removed one by one; Clear empties the pool
// when no search is open any more.
//
// Thread-safety: with its lock every operation may be called from any
// thread; a pooled pointer stays valid until Clear or destruction.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <deque>
#include <vector>

#include <QString>

class TStringsBank
{
public:
    explicit TStringsBank(bool withLock);
    ~TStringsBank();

    TStringsBank(const TStringsBank&) = delete;
    TStringsBank& operator=(const TStringsBank&) = delete;

    // The pooled string equal to text (UTF-16 code units compared one by one,
    // case counting), added as a private copy when missing. Never null.
    const QString* Intern(const QString& text);
    // The same for a text the caller gives up: when it shares its buffer with
    // no other string, that buffer is pooled instead of a copy.
    const QString* Intern(QString&& text);
    // Frees every pooled string; no pointer handed out may be used after it.
    void Clear();

    // Number of distinct texts pooled.
    std::size_t Count();

private:
    // Open addressing with linear probing over slots that keep 32 bits of
    // each text's hash beside its place in the texts: a lookup reads one
    // slot (a second text is looked at only when the hashes agree) and
    // growing the table moves slots without following a pointer. Texts live
    // in blocks that never move, so a pooled pointer stays valid while the
    // table grows. A search interns every file name: the table's cache
    // misses were most of that cost, and its slots a good part of the
    // memory a file takes, hence 8 bytes a slot and a table up to three
    // quarters full.
    struct sSlot
    {
        std::uint32_t hash = 0;
        std::uint32_t text = 0; // 1 + the text's place in texts_; 0: the slot is free
    };

    // The pooled text equal to text, added when missing: givenUp's buffer
    // when not null (it is text, and shares its buffer with no other string),
    // else a copy.
    const QString* Pool(const QString& text, QString* givenUp);
    const QString* Find(const QString& text, std::uint32_t hash, std::size_t& slot) const;
    const QString* Add(QString&& text, std::uint32_t hash, std::size_t slot);
    void Grow();

    std::unique_ptr<std::mutex> lock_;
    std::vector<sSlot> slots_; // a power of two long, at most three quarters full
    std::size_t count_ = 0;
    std::deque<QString> texts_;
};

// The program-wide bank of the scan items' names and folders; the start-up
// makes it (with its lock), tests set their own. Null until then.
extern TStringsBank* gStringsBank;
