#pragma once

// The pool of shared texts: one copy of each distinct text, so that the many
// scan items that share a file name or a folder hold a handle to one pooled
// text each. Texts are never removed one by one; Clear empties the pool
// when no search is open any more.
//
// Thread-safety: with its lock every operation may be called from any
// thread; a pooled text stays valid until Clear or destruction, and may be
// read from any thread without the lock.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <QString>
#include <QStringView>

// A text held by a strings bank: its length and its UTF-16 units lie in one
// of the bank's blocks, without a string object or an allocation of its
// own. The handle is one pointer; a default one holds no text and reads as
// empty. Texts of one bank are equal exactly when their handles are.
class TPooledText
{
public:
    constexpr TPooledText() = default;

    bool IsNull() const { return record_ == nullptr; }
    bool IsEmpty() const { return record_ == nullptr || record_[0] == 0; }
    qsizetype Size() const { return record_ != nullptr ? LengthOf(record_) : 0; }
    // The units in place: valid while the bank keeps the text.
    QStringView View() const
    {
        return record_ != nullptr ? QStringView(UnitsOf(record_), LengthOf(record_)) : QStringView();
    }
    // A string with a buffer of its own, which may outlive the bank.
    QString ToString() const { return View().toString(); }

    friend bool operator==(TPooledText a, TPooledText b) { return a.record_ == b.record_; }

    // A record is the text's length in one unit, then its units; a length
    // of 0xFFFF or more is the mark 0xFFFF and the length in two units, low
    // half first. Names and folders are far shorter.
    static constexpr char16_t kLongMark = 0xFFFF;
    static qsizetype HeadOf(const char16_t* record) { return record[0] != kLongMark ? 1 : 3; }
    static qsizetype LengthOf(const char16_t* record)
    {
        return record[0] != kLongMark ? qsizetype(record[0])
                                      : qsizetype(std::uint32_t(record[1]) | std::uint32_t(record[2]) << 16);
    }
    static const char16_t* UnitsOf(const char16_t* record) { return record + HeadOf(record); }

private:
    friend class TStringsBank;
    explicit TPooledText(const char16_t* record) : record_(record) {}

    const char16_t* record_ = nullptr; // the length, then the units
};

class TStringsBank
{
public:
    explicit TStringsBank(bool withLock);
    ~TStringsBank();

    TStringsBank(const TStringsBank&) = delete;
    TStringsBank& operator=(const TStringsBank&) = delete;

    // The pooled text equal to text (UTF-16 code units compared one by one,
    // case counting), added as a copy when missing. Never a null handle: the
    // empty text (and the null one) is pooled like any other.
    TPooledText Intern(QStringView text);
    // Frees every pooled text; no handle given out may be used after it.
    void Clear();
    // Frees the table that finds a text by its units, for a pause in
    // interning (a search's walk has made its items); the texts stay. The
    // next Intern builds the table again from the texts.
    void ReleaseLookups();

    // Number of distinct texts pooled.
    std::size_t Count();

private:
    // Open addressing with linear probing over slots that keep 16 bits of
    // each text's hash beside its place in the blocks: a lookup reads one
    // slot (a text is looked at only when those bits agree, once in 65536
    // for another text). A text is its record (TPooledText: its length in
    // one unit, then its units), in blocks of 64 Ki units that never move,
    // so a handle stays valid while the table grows; a text longer than a
    // block gets a block of its own. A search interns every file name: the
    // table's cache misses were most of that cost, and the texts with their
    // slots a good part of the memory a file takes, hence no string object
    // or allocation per text, 6 bytes a slot, and a table up to three
    // quarters full that grows by half (its length is no power of two: the
    // hash is scaled to it, and computed again from the texts as it grows).
    struct sSlot
    {
        std::uint16_t check = 0;    // the low 16 bits of the text's hash
        std::uint16_t textLow = 0;  // 1 + the text's place (block << 16 | unit in the block); 0: free
        std::uint16_t textHigh = 0;

        std::uint32_t Text() const { return std::uint32_t(textLow) | std::uint32_t(textHigh) << 16; }
    };
    static_assert(sizeof(sSlot) == 6, "a slot takes 6 bytes");

    const char16_t* Record(std::uint32_t text) const;
    const char16_t* Find(QStringView text, std::uint32_t hash, std::size_t& slot) const;
    TPooledText Add(QStringView text, std::uint32_t hash, std::size_t slot);
    // Room for units 16-bit units; the place of the first.
    std::uint32_t Reserve(std::size_t units);
    void Grow();
    // The table of every text, after ReleaseLookups.
    void Rebuild();

    std::unique_ptr<std::mutex> lock_;
    std::vector<sSlot> slots_; // at most three quarters full
    std::size_t count_ = 0;
    std::vector<std::unique_ptr<char16_t[]>> blocks_;
    std::vector<std::uint32_t> blockUsed_; // units holding texts, per block
    std::size_t used_ = 0;     // units taken in the last block
    std::size_t capacity_ = 0; // units of the last block open to new texts
};

// The program-wide bank of the scan items' names and folders; the start-up
// makes it (with its lock), tests set their own. Null until then.
extern TStringsBank* gStringsBank;
