#pragma once

// The locate dialog: asks for the path of a file to find among the results,
// starting from the caller's text, and lets the user browse for a file.
// The caller's text is written only by OK, as typed (a name may end in a
// blank) and trimmed of the blanks and control characters around it; the
// case is kept. A text the user did not edit comes back as it came, so a
// name that is not UTF-8 keeps its bytes.
//
// Thread-safety: main thread only.

#include <QDialog>
#include <QString>

class IFolderChooser;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QWidget;

// The text with the characters up to the blank (0 to 32) removed at both ends.
QString TrimBlanks(const QString& text);

class TfLocateItem : public QDialog
{
public:
    // text: the caller's text, read now and written by bSearchClick;
    // trimmed receives it trimmed at the same time. chooser: the file
    // chooser of "..." (the desktop's when null).
    TfLocateItem(QWidget* owner, bool showHint, QString& text, QString& trimmed, IFolderChooser* chooser = nullptr);

    void bSearchClick();
    void bSelectDirClick();

    QWidget* pTop = nullptr;
    QLabel* lPathFilename = nullptr;
    QLineEdit* lePathFilename = nullptr;
    QPushButton* bSelectDir = nullptr;
    QPushButton* bSearch = nullptr;
    QPushButton* bCancel = nullptr;
    // Empty: replaces the edit's own context menu.
    QMenu* pmNone = nullptr;
    // The main window's choice of hints.
    bool ShowHint = false;

private:
    QString& text_;
    QString& trimmed_;
    IFolderChooser* chooser_;
    // The caller's text and the edit's text it became.
    QString initial_;
    QString shown_;
};

// Creates the dialog (owned by the owner), shows it modally and frees it:
// 1 OK, 2 Cancel.
int ExecuteLocateItem(QWidget* owner, bool showHint, QString& text, QString& trimmed,
                      IFolderChooser* chooser = nullptr);
