#pragma once

// The pool of shared texts: one copy of each distinct text, so that the many
// scan items that share a file name or a folder hold a pointer to one pooled
// string each. Texts are never removed one by one; Clear empties the pool
// when no search is open any more.
//
// Thread-safety: with its lock every operation may be called from any
// thread; a pooled pointer stays valid until Clear or destruction.

#include <cstddef>
#include <memory>
#include <mutex>
#include <unordered_set>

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
    // Hashed, so a lookup costs one comparison however many texts there are
    // (a search interns every file name). Lookups by a QString need no copy.
    struct sHash
    {
        using is_transparent = void;
        std::size_t operator()(const std::unique_ptr<QString>& text) const;
        std::size_t operator()(const QString& text) const;
    };
    struct sEqual
    {
        using is_transparent = void;
        bool operator()(const std::unique_ptr<QString>& a, const std::unique_ptr<QString>& b) const;
        bool operator()(const std::unique_ptr<QString>& a, const QString& b) const;
        bool operator()(const QString& a, const std::unique_ptr<QString>& b) const;
    };

    std::unique_ptr<std::mutex> lock_;
    std::unordered_set<std::unique_ptr<QString>, sHash, sEqual> texts_;
};

// The program-wide bank of the scan items' names and folders; the start-up
// makes it (with its lock), tests set their own. Null until then.
extern TStringsBank* gStringsBank;
