// A libFuzzer target of the start file: each input is written as "vrx.ini"
// in a start folder of the target's own and read by the INI reader (the
// section's key names and every value) and by ReadStartFile. "[*]" in the
// input stands for the program's section, whose name the fuzzer could not
// guess. The user's folders the start file's switches delete and the
// settings store are the target's own temporary ones, made once. Nothing
// may crash or escape, and the reading of one input stays within its
// bounds (run-fuzz.sh's time and memory limits). What one input costs is
// the writing of its file and the reading: nothing else is made per input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QFileInfo>
#include <QTemporaryDir>

#include "lib/LibSpec.h"
#include "platform/FileAccess.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "startup/StartFile.h"

namespace {

// In memory when the system has a folder there: writing each input to a
// disk's file system costs some twenty times what reading it does. Removed
// when the run ends.
const QTemporaryDir& Folders()
{
    static const QString shared = QStringLiteral("/dev/shm");
    static const QTemporaryDir folders(QFileInfo(shared).isDir() && QFileInfo(shared).isWritable()
                                           ? shared + QStringLiteral("/fuzz-start-file-XXXXXX")
                                           : QString());
    return folders;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The folders the program finds through the environment, before any
    // of them is asked for.
    const QTemporaryDir& folders = Folders();
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        ::setenv(name, folders.filePath(QString::fromLatin1(name)).toLocal8Bit().constData(), 1);
    SetStartFileFolder(folders.path());
    TRegistry::SetStoreFile(folders.filePath(QStringLiteral("Registry.db")));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Made once: what one input costs is the reading.
    static const QString name = GetStartFileSection();
    static const QByteArray section = "[" + name.toLatin1() + "]";
    static const QString path = GetStartFilePath();
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    bytes.replace("[*]", section);
    {
        // Written as it is, with no buffer of its own between.
        const TFileHandle file(OpenFileEx(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS));
        if (!file.IsOpen() || !WriteAll(file.Get(), bytes.constData(), std::size_t(bytes.size())))
            return 0;
    }
    try {
        const TIniFile ini(path);
        for (const QString& key : ini.ReadSection(name))
            (void)ini.ReadString(name, key, QString());
        gStartFileOptions = TStartFileOptions();
        ReadStartFile();
    } catch (...) {
        __builtin_trap(); // nothing may escape the reading
    }
    return 0;
}
