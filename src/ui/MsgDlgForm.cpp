#include "ui/MsgDlgForm.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QVariant>

#include "app/Lang.h"
#include "app/MsgDlg.h"
#include "platform/Font.h"
#include "themes/Themes.h"
#include "themes/ThemeValues.h"
#include "ui/Main.h"

namespace {

// The design: client area, panel, icon, message margins, buttons, combo box.
constexpr int kFormWidth = 415;
constexpr int kFormHeight = 136;
constexpr int kTopHeight = 78;
constexpr int kIconLeft = 13;
constexpr int kIconTop = 13;
constexpr int kIconSize = 50;
constexpr int kLabelLeft = 90;
constexpr int kLabelTop = 20;
constexpr int kLabelRight = 30;
constexpr int kButtonWidth = 89;
constexpr int kButtonHeight = 33;
constexpr int kButtonTop = 90;
constexpr int kComboLeft = 2;
constexpr int kComboTop = 115;
constexpr int kComboWidth = 167;
// Between the remembered answer's label and the form's edge or its list.
constexpr int kLabelGap = 6;

struct sKind
{
    int titleId;
    const char* fallback;
    int icon;
};
constexpr sKind kKinds[] = {
    {15004, "Warning", 0},
    {15000, "Error", 3},
    {15002, "Information", 1},
    {15006, "Confirmation", 2},
};

QPushButton* MakeButton(QWidget* parent, const char* name, int result, QDialog* dialog)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(0, kButtonTop, kButtonWidth, kButtonHeight);
    button->setAutoDefault(false);
    button->hide();
    QObject::connect(button, &QPushButton::clicked, dialog, [dialog, result] { dialog->done(result); });
    return button;
}

// The width the message needs on one line at most: its longest word, which
// wrapping cannot break.
int LongestWordWidth(const QLabel& label)
{
    const QFontMetrics metrics(label.font());
    int widest = 0;
    for (const QString& line : label.text().split(QLatin1Char('\n')))
        for (const QString& word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            widest = std::max(widest, metrics.horizontalAdvance(word.trimmed()));
    return widest;
}

} // namespace

QImage MsgDlgIcon(int index)
{
    QImage image(kIconSize, kIconSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(3, 3, 44, 44);
    QString sign;
    if (index == 0) { // warning: an amber triangle
        QPainterPath triangle;
        triangle.moveTo(25, 3);
        triangle.lineTo(47, 45);
        triangle.lineTo(3, 45);
        triangle.closeSubpath();
        p.fillPath(triangle, QColor(0xF2, 0xB1, 0x1B));
        sign = QStringLiteral("!");
    } else {
        const QColor colours[] = {QColor(), QColor(0x1E, 0x6F, 0xD0), QColor(0x1E, 0x6F, 0xD0), QColor(0xD0, 0x2A, 0x2A)};
        p.setBrush(colours[std::clamp(index, 1, 3)]);
        p.setPen(Qt::NoPen);
        p.drawEllipse(box);
        sign = index == 1 ? QStringLiteral("i") : index == 2 ? QStringLiteral("?") : QStringLiteral("\u00D7");
    }
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(30);
    font.setBold(true);
    p.setFont(font);
    p.setPen(index == 0 ? Qt::black : Qt::white);
    p.drawText(QRectF(0, index == 0 ? 8 : 0, kIconSize, kIconSize - (index == 0 ? 4 : 0)), Qt::AlignCenter, sign);
    return image;
}

TfMsgDlg::TfMsgDlg(QWidget* owner, const QString& text, int kind, int buttonSet, int formWidth,
                   QComboBox* answerCombo)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , answerCombo_(answerCombo)
{
    // 1. The design.
    setObjectName(QStringLiteral("fMsgDlg"));
    setModal(true);
    resize(kFormWidth, kFormHeight);
    pTop = new QWidget(this);
    pTop->setObjectName(QStringLiteral("pTop"));
    pTop->setAutoFillBackground(true);
    pTop->setGeometry(0, 0, kFormWidth, kTopHeight);
    iIcon = new QLabel(pTop);
    iIcon->setObjectName(QStringLiteral("iIcon"));
    iIcon->setGeometry(kIconLeft, kIconTop, kIconSize, kIconSize);
    lMessage = new QLabel(pTop);
    lMessage->setObjectName(QStringLiteral("lMessage"));
    lMessage->setWordWrap(true);
    lMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lMessage->setTextFormat(Qt::PlainText);
    lMessage->setGeometry(kLabelLeft, kLabelTop, kFormWidth - kLabelLeft - kLabelRight, 13);
    bOk = MakeButton(this, "bOk", mrOk, this);
    bYes = MakeButton(this, "bYes", mrYes, this);
    bNo = MakeButton(this, "bNo", mrNo, this);
    bCancel = MakeButton(this, "bCancel", mrCancel, this);
    bRetry = MakeButton(this, "bRetry", mrRetry, this);
    bIgnore = MakeButton(this, "bIgnore", mrIgnore, this);
    cbQuestionAlways = new QComboBox(this);
    cbQuestionAlways->setObjectName(QStringLiteral("cbQuestionAlways"));
    cbQuestionAlways->setGeometry(kComboLeft, kComboTop, kComboWidth, 21);
    cbQuestionAlways->hide();
    lQuestionAlways = new QLabel(this);
    lQuestionAlways->setObjectName(QStringLiteral("lQuestionAlways"));
    lQuestionAlways->setBuddy(cbQuestionAlways);
    lQuestionAlways->hide();
    for (int i = 0; i < 4; ++i)
        ilIcons.Add(MsgDlgIcon(i));

    // 2. The designed widths.
    const int w0 = lMessage->width();
    const int l0 = lMessage->x();
    const int f0 = width();

    // 3. Font.
    const TThemeFont& themeFont = gTheme.DefaultFont;
    TFont font = TFont::FromWidget(*this);
    if (!themeFont.Name.isEmpty() && themeFont.Size != 0)
        ApplyThemeFont(font, themeFont, kThemeFontAll, 1.0f);
    else
        ApplyThemeFont(font, ParseThemeFont(QStringLiteral("(Arial, 9, 0x00, 0x000000)")), kThemeFontAll, 1.0f);
    font.ApplyTo(*this);
    QFont small = font.Font;
    small.setPointSizeF(font.Font.pointSizeF() * 9.0 / 11.0); // the design's smaller combo box
    cbQuestionAlways->setFont(small);
    lQuestionAlways->setFont(small);

    // 4. Colours.
    QPalette top = pTop->palette();
    QPalette form = palette();
    if (gTheme.ColorMsgBoxTopBack != gTheme.ColorMsgBoxBottomBack) {
        top.setColor(QPalette::WindowText, ColorToQColor(gTheme.ColorMsgBoxTopFont));
        top.setColor(QPalette::Window, ColorToQColor(gTheme.ColorMsgBoxTopBack));
        form.setColor(QPalette::Window, ColorToQColor(gTheme.ColorMsgBoxBottomBack));
    } else {
        top.setColor(QPalette::Window, form.color(QPalette::Base));
        form.setColor(QPalette::Window, form.color(QPalette::Button));
        form.setColor(QPalette::WindowText, QPalette().color(QPalette::WindowText));
        top.setColor(QPalette::WindowText, form.color(QPalette::WindowText));
    }
    setPalette(form);
    pTop->setPalette(top);
    setAutoFillBackground(true);

    // 5. A width given by the caller.
    auto setFormWidth = [this](int w) {
        resize(w, height());
        pTop->resize(w, pTop->height());
        lMessage->resize(w - kLabelLeft - kLabelRight, lMessage->height());
    };
    if (formWidth != -1)
        setFormWidth(formWidth);

    // 6. What lies below the panel, and the gap above the buttons.
    const int below = height() - pTop->height();
    const int gap = bOk->y() - pTop->height();

    // 7. The message, sized to its text.
    lMessage->setText(text);
    int labelWidth = std::max(lMessage->width(), LongestWordWidth(*lMessage));
    // 8. A message wider than the design widens the form.
    if (labelWidth > w0) {
        setFormWidth(f0 + labelWidth + l0 - w0 - l0);
        labelWidth = lMessage->width();
    }
    lMessage->resize(labelWidth, lMessage->heightForWidth(labelWidth));

    // 9, 10. The panel grows by as much as the text reaches below the icon.
    const int reach = lMessage->y() + lMessage->height() - (iIcon->y() + iIcon->height());
    pTop->resize(pTop->width(), std::max(pTop->height(), pTop->height() + reach));
    int formHeight = below + pTop->height();

    // 11. The remembered answer.
    if (answerCombo_ != nullptr) {
        cbQuestionAlways->show();
        formHeight += 20;
        const QString yes = GetLangTextOr(120, "Yes");
        const QString no = GetLangTextOr(121, "No");
        const QString ask = GetLangText(15032);
        const int tag = answerCombo_->property("Tag").toInt();
        auto always = [](const QString& answer) {
            const QString text = GetLangText1(15031, answer);
            return text.isEmpty() ? QStringLiteral("Always answer: ") + answer : text;
        };
        if (tag >= 0 && tag <= 2) {
            cbQuestionAlways->addItem(ask.isEmpty() ? QStringLiteral("Always ask") : ask);
            if (tag == 0 || tag == 1)
                cbQuestionAlways->addItem(always(no));
            if (tag == 0 || tag == 2)
                cbQuestionAlways->addItem(always(yes));
        }
        cbQuestionAlways->setCurrentIndex(answerCombo_->currentIndex());
        connect(cbQuestionAlways, &QComboBox::currentIndexChanged, this,
                [this](int index) { cbQuestionAlwaysChange(index); });
    }
    resize(width(), formHeight);
    cbQuestionAlways->move(kComboLeft, formHeight - (kFormHeight - kComboTop));
    if (answerCombo_ != nullptr) {
        // The list says what it is for: its label before it, on its line.
        const QString label = GetLangText(18123);
        lQuestionAlways->setText(label.isEmpty() ? QStringLiteral("For this question:") : label);
        lQuestionAlways->adjustSize();
        lQuestionAlways->move(kComboLeft + kLabelGap,
                              cbQuestionAlways->y() + (cbQuestionAlways->height() - lQuestionAlways->height()) / 2);
        lQuestionAlways->show();
        cbQuestionAlways->move(lQuestionAlways->x() + lQuestionAlways->width() + kLabelGap, cbQuestionAlways->y());
        const int right = cbQuestionAlways->x() + cbQuestionAlways->width() + kLabelGap;
        if (right > width())
            setFormWidth(right);
    }

    // 12. The buttons under the panel.
    for (QPushButton* b : {bOk, bYes, bNo, bCancel, bRetry, bIgnore})
        b->move(b->x(), gap + pTop->height());

    // 13. A short message is centred on the icon.
    const int d = iIcon->height() - lMessage->height();
    if (d >= 2)
        lMessage->move(lMessage->x(), d / 2 + iIcon->y());

    // 14.
    SetKindAndButtons(kind, buttonSet);
    setFixedSize(size());

    if (fMain != nullptr)
        move(fMain->geometry().center() - rect().center());
}

void TfMsgDlg::SetKindAndButtons(int kind, int buttonSet)
{
    int defaultSet = 0;
    if (kind >= 0 && kind <= 3) {
        const sKind& k = kKinds[kind];
        setWindowTitle(GetLangTextOr(k.titleId, k.fallback));
        iIcon->setPixmap(QPixmap::fromImage(ilIcons.Image(k.icon)));
        defaultSet = kind == 3 ? 4 : 0;
    }
    const int set = buttonSet == -1 ? defaultSet : buttonSet;

    std::vector<QPushButton*> buttons;
    QPushButton* byDefault = nullptr;
    switch (set) {
    case 0: buttons = {bOk}; byDefault = bOk; break;
    case 1: buttons = {bOk, bCancel}; byDefault = bOk; break;
    case 2: buttons = {bCancel, bRetry, bIgnore}; byDefault = bRetry; break;
    case 3: buttons = {bYes, bNo, bCancel}; byDefault = bYes; break;
    case 4: buttons = {bYes, bNo}; byDefault = bYes; break;
    case 5: buttons = {bRetry, bCancel}; byDefault = bRetry; break;
    default: break;
    }
    const int count = static_cast<int>(buttons.size());
    const int totalGap = count == 2 ? 100 : count == 3 ? 80 : 0;
    const int stepGap = count == 2 ? 100 : 40;
    int sum = 0;
    for (QPushButton* b : buttons)
        sum += b->width();
    int left = (width() - sum - totalGap) / 2;
    for (QPushButton* b : buttons) {
        b->move(left, b->y());
        b->show();
        left += b->width() + stepGap;
    }
    if (byDefault != nullptr) {
        byDefault->setDefault(true);
        byDefault->setFocus();
    }

    const struct
    {
        QPushButton* button;
        int id;
        const char* fallback;
    } captions[] = {{bOk, 123, "Ok"},         {bYes, 120, "Yes"},      {bNo, 121, "No"},
                    {bCancel, 124, "Cancel"}, {bRetry, 125, "Retry"}, {bIgnore, 126, "Ignore"}};
    for (const auto& c : captions) {
        c.button->setText(GetLangText(c.id));
        if (c.button->text().isEmpty())
            c.button->setText(QString::fromLatin1(c.fallback));
    }
}

void TfMsgDlg::cbQuestionAlwaysChange(int index)
{
    const int tag = answerCombo_ != nullptr ? answerCombo_->property("Tag").toInt() : -1;
    bool yes = true;
    bool no = true;
    if ((tag == 0 || tag == 1) && index == 1)
        yes = false;
    else if ((tag == 0 && index == 2) || (tag == 2 && index == 1))
        no = false;
    else if (index != 0 || tag < 0 || tag > 2)
        return;
    bYes->setEnabled(yes);
    bNo->setEnabled(no);
}

void TfMsgDlg::FormClose()
{
    if (answerCombo_ != nullptr)
        answerCombo_->setCurrentIndex(cbQuestionAlways->currentIndex());
}

void TfMsgDlg::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TfMsgDlg::keyPressEvent(QKeyEvent* event)
{
    // No button is the cancel button: Escape does nothing.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfMsgDlg::closeEvent(QCloseEvent* event)
{
    // A window closed without a button gives the cancel result.
    event->ignore();
    done(mrCancel);
}

void InstallMsgDlgWindow()
{
    SetMsgDlgWindow([](const QString& text, int kind, int buttonSet, int width, QObject* answerCombo) {
        // Over the modal window that asks (a window that stays on top would
        // hide it otherwise), else over the main window.
        QWidget* owner = QApplication::activeModalWidget();
        TfMsgDlg dialog(owner != nullptr ? owner : fMain, text, kind, buttonSet, width,
                        qobject_cast<QComboBox*>(answerCombo));
        return dialog.exec();
    });
}
