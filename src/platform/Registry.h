#pragma once

// The program's settings store, in place of the registry under
// HKEY_CURRENT_USER: keys and subkeys by path (backslash-separated key names),
// typed values (32-bit and 64-bit integers, texts, expandable texts, binary),
// key and value names compared without case (Unicode case folding) and listed
// in the order they were first written. It lives in one SQLite database in the
// user's configuration folder; a value written is committed at once (WAL
// journal), so it survives the process being killed right afterwards.
// A damaged file (found by SQLite's quick check when the store opens, by
// any later call, or by a value read whose row is not in the store's form)
// is set aside and a new store takes its place, holding every key and value
// that could still be read from the damaged one, page by page, whatever its
// header or the pages above its rows say, with the cells of a page whose
// cell pointers are lost or cut off found by scanning the page; a row not in
// the store's form, or that disagrees with its entry in the name index, is
// left out. A log entry tells how many values were kept and lost; one made
// before the program's log is open waits for it. Reads then find what was
// kept and writes land in the new store.
//
// What the store checks of a value: its row whole, its name beside its
// folded form, its type one the writers store with data of that type's
// form (4 or 8 bytes for the integers, texts of whole units ending with a
// zero one). Bits changed inside a value's data that keep that form (an
// integer's, a text's characters, binary data) cannot be told: the file
// format holds no checksum of them.
//
// The store, its journal and the damaged copies set aside are made the
// owner's alone at every opening; copies set aside more than four weeks ago
// are removed then.
//
// Thread safety: the store is safe from any thread (one connection per
// process, serialised by a mutex); a TRegistry object may be shared by threads
// as long as none of them opens or closes its key meanwhile, as with a
// registry handle.

#include <cstdint>
#include <exception>
#include <memory>

#include <QByteArray>
#include <QString>

#include "platform/RtlExceptions.h"
#include <QStringList>

using HKEY = std::uint32_t;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;

// Access rights. A key opened without KEY_SET_VALUE refuses writes.
constexpr std::uint32_t KEY_QUERY_VALUE = 0x0001;
constexpr std::uint32_t KEY_SET_VALUE = 0x0002;
constexpr std::uint32_t KEY_CREATE_SUB_KEY = 0x0004;
constexpr std::uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr std::uint32_t KEY_READ = 0x20019;
constexpr std::uint32_t KEY_WRITE = 0x20006;
constexpr std::uint32_t KEY_ALL_ACCESS = 0xF003F;

// Stored value types, with the registry's numbers.
constexpr std::uint32_t REG_NONE = 0;
constexpr std::uint32_t REG_SZ = 1;
constexpr std::uint32_t REG_EXPAND_SZ = 2;
constexpr std::uint32_t REG_BINARY = 3;
constexpr std::uint32_t REG_DWORD = 4;
constexpr std::uint32_t REG_QWORD = 11;

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary, rdInt64 };

// A value read as the wrong type, a missing integer, or a write that failed.
class ERegistryException : public Exception
{
public:
    using Exception::Exception;
};

class TKeyStore;

// How the process opens the store: written and read, or only read.
enum class eStoreAccess : std::uint8_t { ReadWrite, ReadOnly };

class TRegistry
{
public:
    explicit TRegistry(std::uint32_t access = KEY_ALL_ACCESS);
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    // The database file of the store and how it is opened, in one call. The
    // default file is "Quenlowe/Registry.db" in the user's configuration
    // folder ($XDG_CONFIG_HOME); tests point it at a temporary folder. An
    // empty path restores the default. Objects made before the change keep
    // the store they were made with.
    //
    // A process that only reads the store (the headless driver) opens it
    // ReadOnly and leaves its folder as it is: nothing is made, changed or
    // removed there (no folder, file, journal or its index, schema or
    // rights, no old copy set aside removed); a key missing is not made and
    // every write fails. The file and its journal are read as they stand
    // together at one commit, without a lock, and read in memory as SQLite
    // reads them (platform/StoreJournal.h): every value a writer committed
    // is read, whether or not it has reached the file yet, and a store in a
    // folder the process cannot write is read all the same.
    // Damage found is not set aside: what could be read of the file is read
    // from memory, as a store started over would hold it, the same at each
    // run.
    static void SetStoreFile(const QString& path, eStoreAccess access = eStoreAccess::ReadWrite);
    static QString StoreFile();
    // Whether the store opens. A store written is made where missing; one
    // only read whose file is not there opens as none: every key is missing.
    // False, with why ("permission denied", "a folder, not a file", "not a
    // regular file", "its journal ...: of another format version (N)", "it
    // kept changing while it was read"), when the store's file (or its
    // journal) is there and cannot be opened or read: every key reads as
    // missing then, though the store holds them.
    static bool StoreOpens(QString* why = nullptr);
    // Whether the store was found damaged and started over (or, only read,
    // read from what could be read of it) since it was opened in this
    // process: a value missing may be one the damage took.
    static bool StoreStartedOver();
    // SQLite's whole check of the store, its indexes against its tables too
    // (the check at opening leaves that out): damage found sets the store
    // aside and starts it over, as any call that meets damage does. True
    // when the store is sound. A reader that misses a value it expects asks
    // for it (once per store: a sound answer is kept).
    static bool CheckStore();

    // Only HKEY_CURRENT_USER holds keys; another root opens nothing.
    HKEY RootKey() const { return rootKey; }
    void SetRootKey(HKEY root);
    std::uint32_t Access() const { return access; }
    void SetAccess(std::uint32_t rights) { access = rights; }

    // Key paths: a path that begins with "\" (or any path while no key is
    // open) starts at the root, any other starts at the open key; one
    // trailing "\" is ignored; an empty component is refused.
    bool OpenKey(const QString& key, bool canCreate);
    bool OpenKeyReadOnly(const QString& key);
    void CloseKey();
    // Path of the open key from the root, empty when none is open.
    QString CurrentPath() const { return currentPath; }
    bool HasCurrentKey() const { return currentKey != 0; }

    bool CreateKey(const QString& key);
    // Deletes the key with all its subkeys and values; false when missing.
    bool DeleteKey(const QString& key);
    // In one transaction the target key (with everything below it) goes and
    // the source key, with its subkeys and values, takes its place; a target
    // that existed keeps its spelling. The target's parent must exist. False,
    // with nothing changed, when the source is missing, is the root or would
    // land below itself, or the store fails.
    bool MoveKey(const QString& source, const QString& target);
    bool KeyExists(const QString& key);
    // Subkeys of the open key, in the order they were created.
    QStringList GetKeyNames();
    bool HasSubKeys();

    // Values of the open key. Without an open key every value is missing.
    bool ValueExists(const QString& name);
    TRegDataType GetDataType(const QString& name);
    // The stored type number (REG_...); REG_NONE when missing.
    std::uint32_t GetValueKind(const QString& name);
    // Bytes of data as the registry counts them (texts with their closing
    // zero); -1 when missing.
    int GetDataSize(const QString& name);
    // Value names in the order they were first written.
    QStringList GetValueNames();
    bool DeleteValue(const QString& name);

    // Reading an integer needs a value of exactly that type: a missing value
    // or another type raises ERegistryException.
    std::int32_t ReadInteger(const QString& name);
    std::int64_t ReadInt64(const QString& name);
    // A missing value or one without data reads as the empty text; a text or
    // expandable text reads up to its first zero character; any other type
    // raises ERegistryException.
    QString ReadString(const QString& name);
    // Missing: empty. A type other than binary raises ERegistryException.
    QByteArray ReadBinaryData(const QString& name);
    // Copies the data into buffer and returns its size (0 when missing);
    // another type or data larger than bufferSize raises ERegistryException.
    int ReadBinaryData(const QString& name, void* buffer, int bufferSize);

    // Writes raise ERegistryException when no key is open, the key was opened
    // without write access or was deleted meanwhile, or the store fails.
    void WriteInteger(const QString& name, std::int32_t value);
    void WriteInt64(const QString& name, std::int64_t value);
    void WriteString(const QString& name, const QString& value);
    void WriteExpandString(const QString& name, const QString& value);
    void WriteBinaryData(const QString& name, const QByteArray& data);
    void WriteBinaryData(const QString& name, const void* buffer, int size);

private:
    // A key of the store with the generation of the store it was found in.
    struct sKeyRef
    {
        std::int64_t id = 0;
        std::uint64_t generation = 0;
    };

    bool Open(const QString& key, bool canCreate, std::uint32_t rights);
    void WriteValue(const QString& name, std::uint32_t type, const QByteArray& data);
    // Type and data of a value; false when missing.
    bool ReadValue(const QString& name, std::uint32_t& type, QByteArray& data);
    // The key a path starts at: the open key for a relative path, else the root.
    sKeyRef BaseKey(const QString& key, bool create) const;
    // The open key in the store as it is now (0 when none is open or it is
    // missing from a store started over since).
    sKeyRef LiveKey(bool create) const;

    std::shared_ptr<TKeyStore> store;
    HKEY rootKey = HKEY_CURRENT_USER;
    std::uint32_t access;
    std::int64_t currentKey = 0; // 0: none open
    std::uint64_t currentGeneration = 0;
    std::uint32_t currentAccess = 0;
    QString currentPath;
};
