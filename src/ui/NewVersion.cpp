#include "ui/NewVersion.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "app/Lang.h"
#include "widgets/LibGenControls.h"
#include "lib/LibSpec.h"
#include "platform/Font.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/ShellOpen.h"
#include "startup/WebLinks.h"
#include "themes/ThemeValues.h"
#include "themes/Themes.h"
#include "ui/Main.h"

namespace {

const QString kUnit = QStringLiteral("NewVersion");
const QString kProductName = QStringLiteral("Quenlowe");

// The design: client area, panel, pictures, message, links, button.
constexpr int kFormWidth = 558;
constexpr int kFormHeight = 265;
constexpr int kTopHeight = 193;
constexpr QPoint kLogo(9, 9);
constexpr QRect kMessage(240, 51, 178, 54);
constexpr QPoint kPicture(432, 43);
constexpr QRect kDownload(16, 130, 546, 34);
constexpr QPoint kReleaseNote(16, 168);
constexpr QRect kOk(240, 216, 97, 33);
constexpr int kLogoSide = 96;
constexpr int kLogoCount = 5;

// "<a href=...>text</a>", both parts escaped for the label's rich text.
QString Link(const QString& address, const QString& text)
{
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(address.toHtmlEscaped(), text.toHtmlEscaped());
}

QLabel* NewLinkLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    label->setOpenExternalLinks(false);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

} // namespace

sNewVersionLinks NewVersionLinks()
{
    return {GetPresentationPageUrl(false), GetReleaseNoteUrl()};
}

TfNewVersion::TfNewVersion(QWidget* owner, const QString& version, const sNewVersionLinks& links)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                         | Qt::MSWindowsFixedSizeDialogHint)
    , ilIcones96x96(kLogoSide, kLogoSide, dsTransparent)
    , version_(version)
{
    // 1. The design, in the order of its members.
    setObjectName(QStringLiteral("fNewVersion"));
    setFixedSize(kFormWidth, kFormHeight);
    bOk = new QPushButton(this);
    bOk->setObjectName(QStringLiteral("bOk"));
    bOk->setGeometry(kOk);
    bOk->setDefault(true);
    connect(bOk, &QPushButton::clicked, this, [this] { done(kResultClose); });
    pTop = new QWidget(this);
    pTop->setObjectName(QStringLiteral("pTop"));
    pTop->setGeometry(0, 0, kFormWidth, kTopHeight);
    imLogo = new QLabel(pTop);
    imLogo->setObjectName(QStringLiteral("imLogo"));
    imLogo->move(kLogo);
    lNewVersion = new QLabel(pTop);
    lNewVersion->setObjectName(QStringLiteral("lNewVersion"));
    lNewVersion->setGeometry(kMessage);
    lNewVersion->setTextFormat(Qt::PlainText);
    lNewVersion->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lNewVersion->setWordWrap(true);
    llURL = NewLinkLabel(pTop, "llURL");
    llURL->setGeometry(kDownload);
    llURL->setWordWrap(true);
    llReleaseNote = NewLinkLabel(pTop, "llReleaseNote");
    llReleaseNote->move(kReleaseNote);
    for (QLabel* link : {llURL, llReleaseNote})
        connect(link, &QLabel::linkActivated, this, [this](const QString& address) { llURLLinkClick(address); });
    // The logo variants side by side in one picture built into the program.
    const QImage logos(QStringLiteral(":/formmurvo/ilIcones96x96.png"));
    if (logos.width() == kLogoSide * kLogoCount && logos.height() == kLogoSide) {
        for (int i = 0; i < kLogoCount; ++i)
            ilIcones96x96.Add(logos.copy(i * kLogoSide, 0, kLogoSide, kLogoSide));
    }
    imNewVersion = new QLabel(pTop);
    imNewVersion->setObjectName(QStringLiteral("imNewVersion"));
    imNewVersion->move(kPicture);
    imNewVersion->setPixmap(QPixmap(QStringLiteral(":/formmurvo/imNewVersion.png")));
    imNewVersion->adjustSize();

    // 2
    TFont font = TFont::FromWidget(*this);
    ApplyThemeFont(font, gTheme.DefaultFont, kThemeFontAll, 1.0f);
    font.ApplyTo(*this);

    // 3, 4: the version exactly as the service wrote it.
    lNewVersion->setText(GetLangText2(11952, kProductName, version_));

    // 5: the sentence is plain text around the link.
    QString download = GetLangText(11954).toHtmlEscaped();
    download.replace(QStringLiteral("%0%"), Link(links.download, GetLangText(11964)));
    llURL->setText(download);

    // 6: the picture sizes the image.
    const QImage logo = ilIcones96x96.Image(GetLogoIndex());
    if (!logo.isNull())
        imLogo->setPixmap(QPixmap::fromImage(logo));
    imLogo->adjustSize();

    // 7
    llReleaseNote->setText(Link(links.releaseNote, QStringLiteral("Release Note")));
    llReleaseNote->adjustSize();

    // 8
    SetBackgroundColor(*pTop, gTheme.ColorMsgBoxTopBack);
    SetBackgroundColor(*this, gTheme.ColorMsgBoxBottomBack);

    // 9, 10
    setWindowTitle(GetLangText1(11950, kProductName));
    bOk->setText(GetLangText(123));
    bOk->setFocus();

    // Client area on client area: the title bars may differ.
    if (fMain != nullptr)
        setGeometry(QRect(fMain->geometry().center() - rect().center(), size()));
}

void TfNewVersion::llURLLinkClick(const QString& link)
{
    if (!IsWebAddress(link)) {
        LogAdd(kUnit, __LINE__, QStringLiteral("llURLLinkClick"), QStringLiteral("Link not opened"), eLogLevel::Warning,
               link.isEmpty() ? QStringLiteral("No address") : link);
        return;
    }
    // Whether a browser took it is not reported: the dialog stays either way.
    ShellOpener().OpenAddress(link);
}

void TfNewVersion::keyPressEvent(QKeyEvent* event)
{
    // Escape does not end this dialog; OK or the close button does.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ShowNewVersion(const QString& version, const sNewVersionLinks& links)
{
    TfNewVersion dialog(nullptr, version, links);
    dialog.exec();
}
