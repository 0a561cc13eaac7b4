#include "results/Rename1Item.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/Lang.h"
#include "app/MsgDlg.h"
#include "widgets/LibGenControls.h"
#include "platform/Font.h"
#include "platform/WinError.h"
#include "results/ScanResults.h"
#include "scan/ScanItem.h"
#include "themes/ThemeValues.h"
#include "themes/Themes.h"

namespace {

constexpr int kClientWidth = 579;
constexpr int kClientHeight = 125;

} // namespace

int FileNameStemLength(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return int(dot < 0 ? name.size() : dot);
}

TfRename1Item::TfRename1Item(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("fRename1Item"));
    setFixedSize(kClientWidth, kClientHeight);
    pTop = new QWidget(this);
    pTop->setObjectName(QStringLiteral("pTop"));
    pTop->setGeometry(0, 0, kClientWidth, 65);
    lFilename = new QLabel(pTop);
    lFilename->setObjectName(QStringLiteral("lFilename"));
    // Right-justified against the edit, whatever the text's width.
    lFilename->setGeometry(0, 24, 120, 16);
    lFilename->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    eFilename = new QLineEdit(pTop);
    eFilename->setObjectName(QStringLiteral("eFilename"));
    eFilename->setGeometry(127, 20, 426, 23);
    eFilename->setContextMenuPolicy(Qt::NoContextMenu);
    bRename = new QPushButton(this);
    bRename->setObjectName(QStringLiteral("bRename"));
    bRename->setGeometry(120, 80, 121, 33);
    bRename->setDefault(true);
    bRename->setAutoDefault(true);
    connect(bRename, &QPushButton::clicked, this, [this] { bRenameClick(); });
    bCancel = new QPushButton(this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    bCancel->setGeometry(336, 80, 121, 33);
    bCancel->setAutoDefault(false);
    connect(bCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    setTabOrder(eFilename, bRename);
    setTabOrder(bRename, bCancel);
}

TfRename1Item::TfRename1Item(QWidget* owner, TScanItem* item)
    : TfRename1Item(owner)
{
    Item = item;
    // 1
    setWindowTitle(GetLangText(13550));
    lFilename->setText(GetLangText(13552));
    bRename->setText(GetLangText(13554));
    bCancel->setText(GetLangText(124));
    // 2
    TFont font = TFont::FromWidget(*this);
    ApplyThemeFont(font, gTheme.DefaultFont, kThemeFontAll, 1.0f);
    font.ApplyTo(*this);
    // 3
    const QString name = item != nullptr ? item->name.ToString() : QString();
    eFilename->setText(name);
    eFilename->setSelection(0, FileNameStemLength(name));
    eFilename->setFocus();
    // 4
    SetBackgroundColor(*pTop, gTheme.ColorMsgBoxTopBack);
    SetBackgroundColor(*this, gTheme.ColorMsgBoxBottomBack);
    if (owner != nullptr)
        move(owner->window()->geometry().center() - rect().center());
}

void TfRename1Item::keyPressEvent(QKeyEvent* event)
{
    // Escape is bound to nothing; Enter presses Rename.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfRename1Item::bRenameClick()
{
    if (Item != nullptr && TScanResults::RenameItem(*Item, eFilename->text()) != ERROR_SUCCESS)
        ShowMsgDlg(GetLangText(13560), eMsgDlgKind::Error);
    done(mrOk);
}

void TfRename1Item::reject()
{
    done(mrCancel);
}

int ShowRename1Item(QWidget* owner, TScanItem* item)
{
    TfRename1Item form(owner, item);
    return form.exec();
}
