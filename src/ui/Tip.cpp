#include "ui/Tip.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include "app/Lang.h"
#include "widgets/LibGenControls.h"
#include "platform/Font.h"
#include "themes/ThemeValues.h"
#include "themes/Themes.h"
#include "ui/Main.h"

namespace {

// The design: client area, panel and places.
constexpr int kFormWidth = 623;
constexpr int kFormHeight = 251;
constexpr int kTopHeight = 185;
constexpr QRect kIcon(5, 5, 47, 47);
constexpr QPoint kInfo(20, 37);
constexpr QRect kPicture(432, 5, 160, 160);
constexpr QRect kOk(16, 204, 97, 33);
constexpr QRect kNotAgain(127, 201, 378, 20);
constexpr QRect kNoHint(127, 221, 378, 20);
constexpr int kPictureSide = 160;
constexpr int kPictureCount = 6;
// Between the text and the picture or the form's edge, and below the text.
constexpr int kTextMargin = 15;
constexpr int kTextBottomGap = 20;

} // namespace

TfTip::TfTip(QWidget* owner, int delayMs, int picture, QCheckBox* anyHintBox,
             std::atomic<std::int32_t>* notAgainCounter, const QString& text)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                         | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint)
    , ilTip(kPictureSide, kPictureSide, dsTransparent)
    , anyHintBox_(anyHintBox)
    , notAgainCounter_(notAgainCounter)
    , text_(text)
{
    // The design, in the order of its members.
    setObjectName(QStringLiteral("fTip"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setFixedSize(kFormWidth, kFormHeight);
    pTop = new QWidget(this);
    pTop->setObjectName(QStringLiteral("pTop"));
    pTop->setGeometry(0, 0, kFormWidth, kTopHeight);
    imIconTip = new QLabel(pTop);
    imIconTip->setObjectName(QStringLiteral("imIconTip"));
    imIconTip->setGeometry(kIcon);
    imIconTip->setPixmap(QPixmap(QStringLiteral(":/formmurvo/imIconTip.png")));
    lInfo = new QLabel(pTop);
    lInfo->setObjectName(QStringLiteral("lInfo"));
    lInfo->move(kInfo);
    lInfo->setWordWrap(true);
    lInfo->setTextFormat(Qt::PlainText);
    lInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    imTip = new QLabel(pTop);
    imTip->setObjectName(QStringLiteral("imTip"));
    imTip->setGeometry(kPicture);
    imTip->hide();
    bOk = new QPushButton(this);
    bOk->setObjectName(QStringLiteral("bOk"));
    bOk->setGeometry(kOk);
    bOk->setDefault(true);
    connect(bOk, &QPushButton::clicked, this, [this] { close(); });
    cbDoNotShowThisTipAgain = new QCheckBox(this);
    cbDoNotShowThisTipAgain->setObjectName(QStringLiteral("cbDoNotShowThisTipAgain"));
    cbDoNotShowThisTipAgain->setGeometry(kNotAgain);
    cbShowDoNotShowAnyHintAgain = new QCheckBox(this);
    cbShowDoNotShowAnyHintAgain->setObjectName(QStringLiteral("cbShowDoNotShowAnyHintAgain"));
    cbShowDoNotShowAnyHintAgain->setGeometry(kNoHint);
    // The pictures side by side in one picture built into the program.
    const QImage pictures(QStringLiteral(":/formmurvo/ilTip.png"));
    if (pictures.width() == kPictureSide * kPictureCount && pictures.height() == kPictureSide) {
        for (int i = 0; i < kPictureCount; ++i)
            ilTip.Add(pictures.copy(i * kPictureSide, 0, kPictureSide, kPictureSide));
    }
    tShow.setObjectName(QStringLiteral("tShow"));
    tShow.setSingleShot(true);
    connect(&tShow, &QTimer::timeout, this, [this] { show(); });

    // 2. The theme.
    TFont font = TFont::FromWidget(*this);
    ApplyThemeFont(font, gTheme.DefaultFont, kThemeFontAll, 1.0f);
    font.ApplyTo(*this);
    SetTextColor(*pTop, gTheme.ColorMsgBoxTopFont);
    SetBackgroundColor(*pTop, gTheme.ColorMsgBoxTopBack);
    SetTextColor(*this, gTheme.ColorMsgBoxBottomFont);
    SetBackgroundColor(*this, gTheme.ColorMsgBoxBottomBack);

    // 3. A picture the list lacks draws nothing.
    if (picture != -1) {
        QPixmap canvas(kPictureSide, kPictureSide);
        canvas.fill(Qt::transparent);
        const QImage image = ilTip.Image(picture);
        if (!image.isNull()) {
            QPainter painter(&canvas);
            painter.drawImage(0, 0, image);
        }
        imTip->setPixmap(canvas);
        imTip->show();
    }

    // 4, 5
    cbDoNotShowThisTipAgain->setVisible(notAgainCounter_ != nullptr);
    cbShowDoNotShowAnyHintAgain->setVisible(anyHintBox != nullptr);
    setWindowTitle(GetLangText(105));
    cbDoNotShowThisTipAgain->setText(GetLangText(11906));
    cbShowDoNotShowAnyHintAgain->setText(GetLangText(11908));
    bOk->setText(GetLangText(123));
    bOk->setFocus();

    // Client area on client area: the title bars may differ.
    if (fMain != nullptr)
        setGeometry(QRect(fMain->geometry().center() - rect().center(), size()));

    // 6
    if (delayMs != 0) {
        tShow.setInterval(delayMs);
        tShow.start();
    } else {
        show();
    }
}

void TfTip::showEvent(QShowEvent* event)
{
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
    QDialog::showEvent(event);
}

void TfTip::FormShow()
{
    const int right = !imTip->isHidden() ? imTip->x() : width();
    lInfo->setText(text_);
    const int textWidth = right - lInfo->x() - kTextMargin;
    lInfo->resize(textWidth, lInfo->heightForWidth(textWidth));
    const int gap = pTop->height() - lInfo->y() - lInfo->height();
    if (gap < kTextBottomGap) {
        // The panel and the form grow; what sits at the bottom goes down.
        const int grow = kTextBottomGap - gap;
        pTop->resize(pTop->width(), pTop->height() + grow);
        setFixedSize(width(), height() + grow);
        for (QWidget* bottom : {static_cast<QWidget*>(bOk), static_cast<QWidget*>(cbDoNotShowThisTipAgain),
                                static_cast<QWidget*>(cbShowDoNotShowAnyHintAgain)})
            bottom->move(bottom->x(), bottom->y() + grow);
    }
    imTip->move(imTip->x(), (pTop->height() - imTip->height()) / 2);
}

void TfTip::FormClose()
{
    if (notAgainCounter_ != nullptr && cbDoNotShowThisTipAgain->isChecked())
        notAgainCounter_->store(-1);
    if (anyHintBox_ != nullptr)
        anyHintBox_->setChecked(!cbShowDoNotShowAnyHintAgain->isChecked());
}

void TfTip::done(int result)
{
    if (!closed_) {
        closed_ = true;
        tShow.stop();
        FormClose();
    }
    QDialog::done(result);
}
