// The proxy dialog as a user meets it: opened directly, clicked and typed
// into with QTest, its stored values read back from the settings.

#include <cstdlib>
#include <memory>
#include <vector>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "app/Lang.h"
#include "app/MsgDlg.h"
#include "common/MsgBoxThemeScope.h"
#include "common/OwnTexts.h"
#include "platform/Color.h"
#include "platform/Font.h"
#include "startup/Settings.h"
#include "themes/Themes.h"
#include "ui/Proxy.h"

namespace {

struct sProxySettings
{
    std::int32_t on = 0;
    QString host;
    std::int32_t port = 0;
    QString user;
    QString password;
    bool operator==(const sProxySettings&) const = default;
};

void PrintTo(const sProxySettings& s, std::ostream* os)
{
    *os << "{" << s.on << ", \"" << s.host.toStdString() << "\", " << s.port << ", \"" << s.user.toStdString()
        << "\", \"" << s.password.toStdString() << "\"}";
}

sProxySettings Stored()
{
    const TSettings& s = gSettings;
    return {s.ProxyON.load(), s.ProxyHost.Get(), s.ProxyPort.load(), s.ProxyUsername.Get(), s.ProxyPassword.Get()};
}

void Store(const sProxySettings& v)
{
    gSettings.ProxyON = v.on;
    gSettings.ProxyHost = v.host;
    gSettings.ProxyPort = v.port;
    gSettings.ProxyUsername = v.user;
    gSettings.ProxyPassword = v.password;
}

const sProxySettings kStored{0, QStringLiteral("proxy.lan "), 3128, QStringLiteral("ann"), QStringLiteral("pa ss")};

class ProxyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = Stored();
        Store(kStored);
        SetMsgDlgHandler([this](const QString& text, int kind, int, int, QObject*) {
            warnings.push_back(text);
            EXPECT_EQ(kind, eMsgDlgKind::Warning);
            return mrOk;
        });
    }
    void TearDown() override
    {
        SetMsgDlgHandler({});
        Store(saved);
    }

    std::unique_ptr<TfProxy> Open()
    {
        auto dialog = std::make_unique<TfProxy>(nullptr);
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        return dialog;
    }
    static std::vector<QLineEdit*> Fields(TfProxy& d) { return {d.leHost, d.lePort, d.leUsername, d.lePassword}; }
    static std::vector<QString> Texts(TfProxy& d)
    {
        std::vector<QString> out;
        for (QLineEdit* field : Fields(d))
            out.push_back(field->text());
        return out;
    }
    // The four fields and their labels, each enabled as asked.
    static void ExpectEnabled(TfProxy& d, bool enabled)
    {
        for (QLineEdit* field : Fields(d)) {
            EXPECT_EQ(field->isEnabled(), enabled) << field->objectName().toStdString();
            EXPECT_EQ(field->parentWidget()->findChild<QLabel*>(field->objectName() + QStringLiteral("Label"))
                          ->isEnabled(),
                      enabled)
                << field->objectName().toStdString();
        }
    }
    // A click on the box's square, as a user ticks it.
    static void Tick(TfProxy& d) { QTest::mouseClick(d.cbUseProxy, Qt::LeftButton, {}, QPoint(6, d.cbUseProxy->height() / 2)); }
    static void Retype(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }

    testutil::TOwnTexts texts;
    std::vector<QString> warnings;

private:
    sProxySettings saved;
};

TEST_F(ProxyTest, TheDialogAsDesigned)
{
    testutil::TMsgBoxThemeScope scope;
    gTheme.ColorMsgBoxTopBack = 0x0000C0;    // red (the colour's bytes are B G R)
    gTheme.ColorMsgBoxBottomBack = 0xC00000; // blue
    gTheme.DefaultFont = ParseThemeFont(QStringLiteral("(Tahoma, 10, 0x00, 0x000000)"));
    const auto d = Open();

    EXPECT_EQ(d->objectName(), QStringLiteral("fProxy"));
    EXPECT_EQ(d->size(), QSize(416, 264));
    EXPECT_EQ(d->minimumSize(), d->maximumSize());
    EXPECT_EQ(d->pTop->geometry(), QRect(0, 0, 416, 196));
    EXPECT_EQ(d->cbUseProxy->geometry(), QRect(24, 16, 289, 17));
    EXPECT_EQ(d->leHost->geometry(), QRect(128, 44, 217, 21));
    EXPECT_EQ(d->lePort->geometry(), QRect(128, 80, 57, 21));
    EXPECT_EQ(d->leUsername->geometry(), QRect(128, 116, 217, 21));
    EXPECT_EQ(d->lePassword->geometry(), QRect(128, 152, 217, 21));
    EXPECT_EQ(d->bOk->geometry(), QRect(48, 216, 105, 33));
    EXPECT_EQ(d->bCancel->geometry(), QRect(248, 216, 105, 33));
    for (QWidget* onTop : {static_cast<QWidget*>(d->cbUseProxy), static_cast<QWidget*>(d->leHost)})
        EXPECT_EQ(onTop->parentWidget(), d->pTop);
    EXPECT_TRUE(d->bOk->isDefault());
    EXPECT_FALSE(d->bCancel->isDefault());

    EXPECT_EQ(d->windowTitle(), QStringLiteral("Configure a proxy"));
    EXPECT_EQ(d->cbUseProxy->text(), QStringLiteral("Use a proxy"));
    const std::pair<QLabel*, const char*> labels[] = {{d->leHostLabel, "Host"},
                                                      {d->lePortLabel, "Port"},
                                                      {d->leUsernameLabel, "User name"},
                                                      {d->lePasswordLabel, "Password"}};
    for (const auto& [label, text] : labels) {
        SCOPED_TRACE(text);
        EXPECT_EQ(label->text(), QLatin1String(text));
        // Left of its field, on the field's middle, its whole text shown.
        const QWidget* field = label->buddy();
        EXPECT_EQ(label->geometry().right(), field->x() - 4);
        EXPECT_LE(std::abs(label->geometry().center().y() - field->geometry().center().y()), 1);
        EXPECT_GE(label->width(), label->sizeHint().width());
        EXPECT_GE(label->x(), 0);
    }
    EXPECT_EQ(d->bOk->text(), QStringLiteral("OK"));
    EXPECT_EQ(d->bCancel->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(d->leHost->font().family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(d->leHost->font().pointSize(), 10);
    // The stored password is there to be kept or retyped, never shown or
    // copied out; what is typed over it is masked too.
    EXPECT_EQ(d->lePassword->text(), kStored.password);
    EXPECT_EQ(d->lePassword->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(d->lePassword->displayText().contains(QStringLiteral("pa")));
    d->cbUseProxy->setChecked(true);
    Retype(d->lePassword, QStringLiteral("typed"));
    EXPECT_EQ(d->lePassword->text(), QStringLiteral("typed"));
    EXPECT_EQ(d->lePassword->displayText().size(), 5);
    EXPECT_FALSE(d->lePassword->displayText().contains(QStringLiteral("typed")));
    d->cbUseProxy->setChecked(false);
    d->cbUseProxy->setFocus();

    // Tab order, from the check box.
    EXPECT_EQ(d->focusWidget(), d->cbUseProxy);
    d->cbUseProxy->setChecked(true);
    std::vector<QString> order;
    QWidget* at = d->cbUseProxy;
    for (int i = 0; i < 7; ++i, at = at->nextInFocusChain()) {
        while ((at->focusPolicy() & Qt::TabFocus) == 0)
            at = at->nextInFocusChain();
        order.push_back(at->objectName());
    }
    EXPECT_EQ(order, (std::vector<QString>{"cbUseProxy", "leHost", "lePort", "leUsername", "lePassword", "bOk",
                                           "bCancel"}));

    // No context menu on the fields: the one they open is empty.
    for (QLineEdit* field : Fields(*d))
        EXPECT_EQ(field->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_TRUE(d->pmNone->actions().isEmpty());

    d->cbUseProxy->setChecked(false);
    const QImage shot = d->grab().toImage();
    shot.save(QDir::current().filePath(QStringLiteral("ProxyDialog.png")));
    EXPECT_EQ(shot.size(), QSize(416, 264));
    EXPECT_EQ(shot.pixelColor(5, 190), ColorToQColor(0x0000C0)); // the panel, under the fields
    EXPECT_EQ(shot.pixelColor(5, 230), ColorToQColor(0xC00000)); // the form, left of OK
}

// The fields come from the settings and are enabled exactly while the box is
// ticked; the box switches all four and their labels, keeping their texts.
TEST_F(ProxyTest, FieldsFollowTheSettingsAndTheBox)
{
    struct Case
    {
        const char* name;
        bool fresh;
        sProxySettings stored;
        std::vector<QString> shown;
    };
    const Case cases[] = {
        {"switched off", false, kStored, {"proxy.lan ", "3128", "ann", "pa ss"}},
        {"switched on", false, {1, "10.0.0.1", 80, "", ""}, {"10.0.0.1", "80", "", ""}},
        {"any value but 0 is on", false, {7, "h", 1, "u", "p"}, {"h", "1", "u", "p"}},
        {"a fresh installation", true, {}, {"", "8080", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fresh)
            SetDefaultSettings(false);
        else
            Store(c.stored);
        const auto d = Open();
        const bool on = c.fresh ? false : c.stored.on != 0;
        EXPECT_EQ(d->cbUseProxy->isChecked(), on);
        EXPECT_EQ(Texts(*d), c.shown);
        ExpectEnabled(*d, on);

        Tick(*d);
        EXPECT_EQ(d->cbUseProxy->isChecked(), !on);
        ExpectEnabled(*d, !on);
        EXPECT_EQ(Texts(*d), c.shown);
        QTest::keyClick(d->cbUseProxy, Qt::Key_Space);
        ExpectEnabled(*d, on);
        EXPECT_EQ(Texts(*d), c.shown);
    }
}

// OK stores all five as typed, whether the proxy is switched on or off;
// Enter is OK. The port takes digits only.
TEST_F(ProxyTest, OkStoresAllFive)
{
    struct Case
    {
        const char* name;
        bool tick;
        bool byEnter;
        sProxySettings expected;
    };
    const Case cases[] = {
        {"switched on", true, false, {1, " gate.lan", 8081, "bob", "s3 cr3t"}},
        {"switched on, by Enter", true, true, {1, " gate.lan", 8081, "bob", "s3 cr3t"}},
        {"switched off: the texts are stored all the same", false, false, {0, " gate.lan", 8081, "bob", "s3 cr3t"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store(kStored);
        const auto d = Open();
        Tick(*d);
        Retype(d->leHost, QStringLiteral(" gate.lan"));
        Retype(d->lePort, QStringLiteral("8x0-8.1"));
        EXPECT_EQ(d->lePort->text(), QStringLiteral("8081"));
        Retype(d->leUsername, QStringLiteral("bob"));
        Retype(d->lePassword, QStringLiteral("s3 cr3t"));
        if (!c.tick)
            Tick(*d);
        EXPECT_EQ(d->cbUseProxy->isChecked(), c.tick);
        EXPECT_EQ(Stored(), kStored); // nothing before OK
        if (c.byEnter)
            QTest::keyClick(d->cbUseProxy, Qt::Key_Return);
        else
            QTest::mouseClick(d->bOk, Qt::LeftButton);
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(d->result(), mrOk);
        EXPECT_EQ(Stored(), c.expected);
        EXPECT_TRUE(warnings.empty());
    }
}

// Cancel and the close box store nothing; Escape does nothing at all.
TEST_F(ProxyTest, CancelCloseAndEscapeStoreNothing)
{
    enum class eWay { Cancel, CloseBox, Escape };
    for (const eWay way : {eWay::Cancel, eWay::CloseBox, eWay::Escape}) {
        SCOPED_TRACE(int(way));
        const auto d = Open();
        Tick(*d);
        Retype(d->leHost, QStringLiteral("other"));
        Retype(d->lePort, QStringLiteral("1"));
        Retype(d->lePassword, QStringLiteral("x"));
        if (way == eWay::Cancel)
            QTest::mouseClick(d->bCancel, Qt::LeftButton);
        else if (way == eWay::CloseBox)
            d->close();
        else
            QTest::keyClick(d->lePassword, Qt::Key_Escape);
        EXPECT_EQ(d->isVisible(), way == eWay::Escape);
        if (way != eWay::Escape) {
            EXPECT_EQ(d->result(), mrCancel);
        }
        EXPECT_EQ(d->lePassword->text(), QStringLiteral("x"));
        EXPECT_EQ(Stored(), kStored);
    }
}

// A port that is not 1 to 65535 keeps the dialog open with a warning naming
// the field, and nothing is stored; the bounds themselves are taken.
TEST_F(ProxyTest, APortOutsideItsRangeIsRefused)
{
    struct Case
    {
        const char* typed;
        bool taken;
    };
    const Case cases[] = {
        {"", false}, {"0", false}, {"65536", false}, {"4294967297", false}, {"99999999999999999999", false},
        {"1", true}, {"65535", true}, {"00080", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Store(kStored);
        warnings.clear();
        const auto d = Open();
        Tick(*d);
        Retype(d->lePort, QString::fromLatin1(c.typed));
        QTest::mouseClick(d->bOk, Qt::LeftButton);
        EXPECT_EQ(d->isVisible(), !c.taken);
        if (c.taken) {
            EXPECT_TRUE(warnings.empty());
            EXPECT_EQ(Stored().port, QString::fromLatin1(c.typed).toInt());
            EXPECT_EQ(Stored().on, 1);
            continue;
        }
        EXPECT_EQ(warnings, std::vector<QString>{QStringLiteral("Port: 1 - 65535")});
        EXPECT_EQ(Stored(), kStored);
        EXPECT_EQ(d->focusWidget(), d->lePort);
        // Mended, the same dialog stores.
        Retype(d->lePort, QStringLiteral("3129"));
        QTest::mouseClick(d->bOk, Qt::LeftButton);
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(Stored().port, 3129);
    }
}

// Every language library holds the dialog's texts, and no label runs out of
// the panel.
TEST_F(ProxyTest, EveryLanguageHoldsTheTexts)
{
    QTemporaryDir dir;
    const QString libraries = QStringLiteral(QUENLOWE_LANG_LIBRARIES);
    const QStringList files = QDir(libraries).entryList({QStringLiteral("*.dll")}, QDir::Files);
    ASSERT_EQ(files.size(), 11);
    for (const QString& name : files)
        ASSERT_TRUE(QFile::copy(libraries + QLatin1Char('/') + name, dir.filePath(name)));
    TLang lang(dir.path(), QStringLiteral("<Quenlowe>"));
    struct sRestore
    {
        TLang* own = gLang;
        ~sRestore() { gLang = own; }
    } restore;
    gLang = &lang;
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_GE(lang.LoadDllByFileName(name), 0);
        ASSERT_TRUE(lang.SetLangSource(TLang::kOnlyDll));
        for (int id : {11851, 11860, 11862, 11864, 11866, 11868, 123, 124})
            EXPECT_TRUE(LangDllHasText(id)) << id;
        const auto d = Open();
        for (QLabel* label : {d->leHostLabel, d->lePortLabel, d->leUsernameLabel, d->lePasswordLabel}) {
            EXPECT_FALSE(label->text().isEmpty());
            EXPECT_GE(label->x(), 0) << label->text().toStdString();
        }
        EXPECT_GE(d->cbUseProxy->width(), d->cbUseProxy->sizeHint().width());
    }
}

} // namespace
