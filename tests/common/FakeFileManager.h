#pragma once

// A file manager on a test's own bus (TPrivateBus): it owns the name
// "org.freedesktop.FileManager1", answers every call on its path from a
// thread of its own (the program's calls wait for the reply) and records
// each call as (member, uris, startup id). Refusing makes it answer with an
// error.

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <QString>
#include <QStringList>
#include <QThread>

namespace testutil {

class TFakeFileManager
{
public:
    struct sCall
    {
        QString member;
        QStringList uris;
        QString startupId;
    };

    TFakeFileManager();
    // Leaves the bus and ends the thread.
    ~TFakeFileManager();
    TFakeFileManager(const TFakeFileManager&) = delete;
    TFakeFileManager& operator=(const TFakeFileManager&) = delete;

    // Takes the name on the bus of the address; false when it could not.
    bool Start(const QString& busAddress);
    std::vector<sCall> Calls() const;
    void SetRefusing(bool refuse);

private:
    class TObject;
    QThread thread_;
    std::unique_ptr<TObject> object_;
    bool registered_ = false;
};

} // namespace testutil
