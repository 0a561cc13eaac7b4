#pragma once

// The dialog that gives one file of the results a new name in its own
// folder: the file's name in an edit, the part before its last "."
// selected; Rename renames the file on disk without replacing anything and,
// once the folder lists the new name, gives it to the item, so that grid and
// disk agree. A failure is told with one message and the item keeps the name
// the folder shows. The dialog closes after Rename whatever came of it; it
// has no close box, and Escape does nothing.
//
// Thread-safety: main thread only.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class TScanItem;

class TfRename1Item : public QDialog
{
public:
    // The form without texts or item.
    explicit TfRename1Item(QWidget* owner);
    // The form prepared for the item: texts, theme, the name selected.
    TfRename1Item(QWidget* owner, TScanItem* item);

    void bRenameClick();
    // A close that is no button's: Cancel's result.
    void reject() override;

    QWidget* pTop = nullptr;
    QLabel* lFilename = nullptr;
    QLineEdit* eFilename = nullptr;
    QPushButton* bRename = nullptr;
    QPushButton* bCancel = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TScanItem* Item = nullptr;
};

// The length of the part of a file name that the dialog selects: what comes
// before the last "." (the whole name without one; nothing before a leading
// only ".").
int FileNameStemLength(const QString& name);

// Shows the dialog for the item, modal, owned by owner; the modal result
// (1 after Rename, 2 after Cancel).
int ShowRename1Item(QWidget* owner, TScanItem* item);
