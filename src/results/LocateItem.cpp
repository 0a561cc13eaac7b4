#include "results/LocateItem.h"

#include <memory>

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

#include "app/Lang.h"
#include "widgets/LibGenControls.h"
#include "platform/Font.h"
#include "results/ScanGridFileActions.h"
#include "themes/ThemeValues.h"
#include "themes/Themes.h"

QString TrimBlanks(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first].unicode() <= 32)
        ++first;
    while (last > first && text[last - 1].unicode() <= 32)
        --last;
    return text.mid(first, last - first);
}

TfLocateItem::TfLocateItem(QWidget* owner, bool showHint, QString& text, QString& trimmed, IFolderChooser* chooser)
    : QDialog(owner)
    , text_(text)
    , trimmed_(trimmed)
    , chooser_(chooser)
{
    setObjectName(QStringLiteral("fLocateItem"));
    setFixedSize(599, 136);
    pTop = new QWidget(this);
    pTop->setObjectName(QStringLiteral("pTop"));
    pTop->setGeometry(0, 0, 599, 73);
    lPathFilename = new QLabel(pTop);
    lPathFilename->setObjectName(QStringLiteral("lPathFilename"));
    lPathFilename->setGeometry(24, 9, 521, 16);
    lePathFilename = new QLineEdit(pTop);
    lePathFilename->setObjectName(QStringLiteral("lePathFilename"));
    lePathFilename->setGeometry(24, 27, 521, 22);
    lPathFilename->setBuddy(lePathFilename);
    pmNone = new QMenu(this);
    pmNone->setObjectName(QStringLiteral("pmNone"));
    lePathFilename->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lePathFilename, &QWidget::customContextMenuRequested, pmNone,
            [this](const QPoint& at) { pmNone->popup(lePathFilename->mapToGlobal(at)); });
    bSelectDir = new QPushButton(QStringLiteral("..."), pTop);
    bSelectDir->setObjectName(QStringLiteral("bSelectDir"));
    bSelectDir->setGeometry(551, 26, 24, 24);
    bSelectDir->setAutoDefault(false);
    connect(bSelectDir, &QPushButton::clicked, this, [this] { bSelectDirClick(); });
    bSearch = new QPushButton(this);
    bSearch->setObjectName(QStringLiteral("bSearch"));
    bSearch->setGeometry(145, 88, 104, 33);
    bSearch->setDefault(true);
    connect(bSearch, &QPushButton::clicked, this, [this] { bSearchClick(); });
    bCancel = new QPushButton(this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    bCancel->setGeometry(352, 88, 104, 33);
    bCancel->setAutoDefault(false);
    connect(bCancel, &QPushButton::clicked, this, [this] { done(2); });

    // 1
    initial_ = text;
    lePathFilename->setText(text);
    shown_ = lePathFilename->text();
    ShowHint = showHint;
    // 2: the caption without any ellipsis.
    setWindowTitle(GetLangText(11219).remove(QChar(0x2026)));
    // 3
    lPathFilename->setText(GetLangText(11710));
    bSearch->setText(GetLangText(11720));
    bCancel->setText(GetLangText(124));
    // 4
    TFont font = TFont::FromWidget(*this);
    ApplyThemeFont(font, gTheme.DefaultFont, kThemeFontAll, 1.0f);
    font.ApplyTo(*this);
    // 5
    SetBackgroundColor(*pTop, gTheme.ColorMsgBoxTopBack);
    SetBackgroundColor(*this, gTheme.ColorMsgBoxBottomBack);
    // Centred on the owner's window.
    if (owner != nullptr) {
        const QWidget* window = owner->window();
        move(window->geometry().center() - rect().center());
    }
    lePathFilename->setFocus();
}

void TfLocateItem::bSearchClick()
{
    const QString edited = lePathFilename->text();
    text_ = edited == shown_ ? initial_ : edited;
    trimmed_ = TrimBlanks(text_);
    done(1);
}

void TfLocateItem::bSelectDirClick()
{
    std::unique_ptr<IFolderChooser> own;
    IFolderChooser* chooser = chooser_;
    if (chooser == nullptr) {
        own = std::make_unique<TFolderChooser>();
        chooser = own.get();
    }
    const QString current = lePathFilename->text() == shown_ ? initial_ : lePathFilename->text();
    QString file;
    if (!chooser->ChooseFile(current, file))
        return;
    initial_ = file;
    lePathFilename->setText(file);
    shown_ = lePathFilename->text();
}

int ExecuteLocateItem(QWidget* owner, bool showHint, QString& text, QString& trimmed, IFolderChooser* chooser)
{
    QPointer<TfLocateItem> dialog = new TfLocateItem(owner, showHint, text, trimmed, chooser);
    const int result = dialog->exec();
    delete dialog.data();
    return result == 1 ? 1 : 2;
}
