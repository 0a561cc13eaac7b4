#pragma once

// What the configuration check reads of the desktop: values of its GSettings
// schemas (through the "gsettings" command) and whether the library that
// secure web requests need is there. Reading goes through a reader object, so
// tests give their own values. Main thread.

#include <map>
#include <optional>
#include <utility>

#include <QString>

class TDesktopSettingsReader
{
public:
    virtual ~TDesktopSettingsReader() = default;
    // The value of key in schema as "gsettings get" prints it, a text without
    // its quotes ("local-only", "true"); none when it cannot be read (no
    // gsettings command, no such schema or key, no answer in time).
    virtual std::optional<QString> Get(const QString& schema, const QString& key) = 0;
    // Whether secure (TLS) web requests can be made: the TLS library loads.
    virtual bool SecureRequestsSupported() = 0;
};

// The system's: "gsettings get", given timeoutMs to answer; each answer is
// kept for the object's life (the process's for the one in use), as the
// desktop's settings are read once a run.
class TSystemDesktopSettings : public TDesktopSettingsReader
{
public:
    explicit TSystemDesktopSettings(int timeoutMs = 3000) : timeoutMs_(timeoutMs) {}
    std::optional<QString> Get(const QString& schema, const QString& key) override;
    bool SecureRequestsSupported() override;

private:
    const int timeoutMs_;
    std::map<std::pair<QString, QString>, std::optional<QString>> answers_;
};

// The reader in use: the system's unless another was set.
TDesktopSettingsReader& DesktopSettings();
// Sets the reader (null: the system's again) and returns the previous one
// (null when it was the system's). The caller keeps ownership.
TDesktopSettingsReader* SetDesktopSettingsReader(TDesktopSettingsReader* reader);

// A value as "gsettings get" prints it, trimmed; a text between quotes (' or
// ") loses them.
QString ParseGSettingsValue(const QString& printed);
