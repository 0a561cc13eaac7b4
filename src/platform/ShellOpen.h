#pragma once

// Opening files with the desktop's programs. The association of a file type
// is the freedesktop one: the MIME type of the name (QMimeDatabase), then the
// default application of "mimeapps.list" (desktop-specific lists first) in
// the configuration and application folders, then the added associations,
// then "mimeinfo.cache"; a type without an application falls back to its
// parent types. Starting a program or opening a document goes through an
// opener, so tests can watch what would be started without starting it.
//
// Thread safety: FindDefaultApp reads only files and may run on any thread.
// The opener is set once before use (tests set theirs at the start); opening
// a document belongs to the main thread.

#include <QString>
#include <QStringList>

class TShellOpener
{
public:
    virtual ~TShellOpener() = default;
    // Opens the file with the desktop's association for it; true when the
    // desktop took it.
    virtual bool OpenDocument(const QString& file) = 0;
    // Starts the program with the arguments, without waiting; true when it started.
    virtual bool StartProgram(const QString& program, const QStringList& arguments) = 0;
    // Opens a web address with the desktop's browser; true when the desktop took it.
    virtual bool OpenAddress(const QString& address) = 0;
};

// QDesktopServices for documents (given the file's URL made from its bytes)
// and web addresses,
// StartProcessDetached for programs.
class TDesktopShellOpener : public TShellOpener
{
public:
    bool OpenDocument(const QString& file) override;
    bool StartProgram(const QString& program, const QStringList& arguments) override;
    bool OpenAddress(const QString& address) override;
};

// True for an address the program may hand to the browser: a valid http or
// https address with a host. Anything else ("file:", "javascript:", a bare
// path, a path without its site) is not opened.
bool IsWebAddress(const QString& address);

// The opener in use: the desktop's unless another was set.
TShellOpener& ShellOpener();
// Sets the opener (null: the desktop's again) and returns the previous one
// (null when it was the desktop's). The caller keeps ownership.
TShellOpener* SetShellOpener(TShellOpener* opener);

// The default application of a file type.
struct sDefaultApp
{
    QString desktopFile; // full path of its ".desktop" file
    QString program;     // the program's full path
    QStringList command; // its command line: program first, field codes as written
    QString name;
    QString icon;
};

// The default application for a file name or an extension (".txt"); false
// when the type is unknown or has no application whose program is installed.
bool FindDefaultApp(const QString& fileNameOrExtension, sDefaultApp& app);

// The arguments (program excluded) that open the file with the application:
// %f %F %u %U become the file (or its file URL), %i the icon, %c the name, %k
// the desktop file, %% a "%"; other field codes are dropped. Without a file
// field code the file is added at the end.
QStringList DefaultAppArguments(const sDefaultApp& app, const QString& file);

// Splits a desktop entry's Exec value into its words (quoting and escapes of
// the desktop entry rules); empty when the quoting is broken.
QStringList SplitExecLine(const QString& exec);
