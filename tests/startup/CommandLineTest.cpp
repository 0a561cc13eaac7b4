#include "startup/CommandLine.h"

#include <gtest/gtest.h>

#include "StartupTestUtil.h"

namespace {

using startuptest::TScopedEnv;

// The shell's arguments become the Windows-style text the patterns expect.
TEST(CommandLine, BuildFromArguments)
{
    const struct
    {
        QStringList arguments;
        const char* text;
    } cases[] = {
        {{}, ""},
        {{"Profile=My search", "AutoStart=yes"}, "Profile=\"My search\" AutoStart=yes"},
        {{"Export0=/tmp/out.csv", "Sort=filesize", "SelectCol=all-1"},
         "Export0=\"/tmp/out.csv\" Sort=filesize SelectCol=all-1"},
        {{"Profile=\"quoted already\""}, "Profile=\"quoted already\""},
        {{"Profile="}, "Profile=\"\""},
        {{"SelectDir=/home/ann/My Photos", "Export2=x.json"}, "SelectDir=\"/home/ann/My Photos\" Export2=\"x.json\""},
        {{"XProfile=a"}, "XProfile=\"a\""},
        {{"Uninstall=yes", "loose word", ""}, "Uninstall=yes \"loose word\" \"\""},
        {{"Profile=x AutoClose=yes"}, "Profile=\"x AutoClose=yes\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildCommandLine(c.arguments), QString::fromUtf8(c.text)) << c.text;
}

TEST(CommandLine, EmptyLeavesTheRecordAtZero)
{
    gCommandLineParams.Profile = QStringLiteral("old");
    gCommandLineParams.AutomationDone = true;
    ReadCommandLine(QString());
    const TCommandLineParams& p = gCommandLineParams;
    EXPECT_TRUE(p.CommandLine.isEmpty() && p.Profile.isEmpty() && p.Export0.isEmpty() && p.Sort.isEmpty());
    EXPECT_FALSE(p.Uninstall || p.AutomationDone || p.AutoStart || p.AutoClose || p.SelectInv);
    EXPECT_EQ(p.SelectCol, 0);
    EXPECT_EQ(p.WindowState, 0);
}

TEST(CommandLine, OptionPatterns)
{
    const struct
    {
        QStringList arguments;
        bool uninstall, autoStart, autoClose, recycleBin;
        const char* profile;
        std::int32_t selectCol, windowState;
    } cases[] = {
        {{"Uninstall=yesterday", "XAutoStart=yes"}, true, true, false, false, "", 0, 0},
        {{"autostart=yes", "AutoClose=Yes"}, false, false, false, false, "", 0, 0},
        {{"AutoClose=yes,RecycleBin=yes"}, false, false, true, true, "", 0, 0},
        {{"Profile="}, false, false, false, false, "", 0, 0},
        {{"Profile=first", "Profile=second"}, false, false, false, false, "first", 0, 0},
        {{"Profile=x AutoClose=yes"}, false, false, true, false, "x AutoClose=yes", 0, 0},
        {{"Profile=Été Фото 写真"}, false, false, false, false, "Été Фото 写真", 0, 0},
        {{"SelectCol=all"}, false, false, false, false, "", 2147483647, 0},
        {{"SelectCol=all-1"}, false, false, false, false, "", -1, 0},
        {{"SelectCol=ALL"}, false, false, false, false, "", 0, 0},
        {{"SelectCol=3"}, false, false, false, false, "", 0, 0},
        {{"WindowState=maximized"}, false, false, false, false, "", 0, 1},
        {{"WindowState=minimized"}, false, false, false, false, "", 0, -1},
        {{"WindowState=Minimized"}, false, false, false, false, "", 0, 0},
    };
    for (const auto& c : cases) {
        const QString text = BuildCommandLine(c.arguments);
        SCOPED_TRACE(text.toStdString());
        ReadCommandLine(text);
        const TCommandLineParams& p = gCommandLineParams;
        EXPECT_EQ(p.CommandLine, text);
        EXPECT_EQ(p.Uninstall, c.uninstall);
        EXPECT_EQ(p.AutoStart, c.autoStart);
        EXPECT_EQ(p.AutoClose, c.autoClose);
        EXPECT_EQ(p.RecycleBin, c.recycleBin);
        EXPECT_EQ(p.Profile, QString::fromUtf8(c.profile));
        EXPECT_EQ(p.SelectCol, c.selectCol);
        EXPECT_EQ(p.WindowState, c.windowState);
    }
}

TEST(CommandLine, UnattendedSearch)
{
    ReadCommandLine(BuildCommandLine({"Profile=Photos", "AutoStart=yes", "SearchDuplFolders=yes", "HideFilesAll=yes",
                                      "Export0=/tmp/all.csv", "Sort=filedate", "SortDesc=yes",
                                      "SelectDir=/home/ann/Old photos", "SelectCol=all-1", "SelectInv=yes",
                                      "Export1=/tmp/sel.HTML", "Export2=/tmp/end.json", "AutoClose=yes"}));
    const TCommandLineParams& p = gCommandLineParams;
    EXPECT_EQ(p.Profile, QStringLiteral("Photos"));
    EXPECT_TRUE(p.AutoStart && p.SearchDuplFolders && p.HideFilesAll && p.SortDesc && p.SelectInv && p.AutoClose);
    EXPECT_EQ(p.Export0, QStringLiteral("/tmp/all.csv"));
    EXPECT_EQ(p.Export1, QStringLiteral("/tmp/sel.HTML"));
    EXPECT_EQ(p.Export2, QStringLiteral("/tmp/end.json"));
    EXPECT_EQ(p.Sort, QStringLiteral("filedate"));
    EXPECT_EQ(p.SelectDir, QStringLiteral("/home/ann/Old photos"));
    EXPECT_EQ(p.SelectCol, -1);
    // No option fills these.
    EXPECT_FALSE(p.DeleteSelected || p.Uninstall || p.RecycleBin);
    EXPECT_TRUE(p.MoveToDir.isEmpty() && p.CopyToDir.isEmpty());
    EXPECT_EQ(p.ProfileFailed, 0);
}

TEST(CommandLine, AlreadyStartedTextInTheInterfaceLanguage)
{
    const struct
    {
        const char* locale;
        const char* text;
    } cases[] = {
        {"de_AT.UTF-8", "VRX wurde schon gestartet.\r\n\r\nPro Lizenz kann nur eine Instanz ausgeführt werden."},
        {"de", "VRX wurde schon gestartet.\r\n\r\nPro Lizenz kann nur eine Instanz ausgeführt werden."},
        {"es_MX", "VRX ya se inició.\r\n\r\nSolo una instancia se puede ejecutar a la vez."},
        {"fr_CA", "VRX est déjà démarré.\r\n\r\nUne seule instance peut être exécutée à la fois."},
        {"it_IT", "VRX si è appena avviato,\r\n\r\né possibile eseguire una sola istanza per volta."},
        {"ja_JP", "VRXは既に開始されています。\r\n\r\n一度に実行できるインスタンスは1つだけです。"},
        {"ko_KR", "VRX가 이미 실행중입니다.\r\n\r\n오직 한번에 하나의 프로그램만 실행 가능합니다."},
        {"nl_NL", "VRX is al gestart.\r\n\r\nEen exemplaar kan tegelijkertijd worden uitgevoerd."},
        {"pl_PL", "VRX jest już uruchomiony.\r\n\r\nProgram może być uruchomiony tylko raz."},
        {"pt_BR", "VRX já se encontra iniciado.\r\n\r\nApenas uma sessão pode ser executada de cada vez."},
        {"ru_RU", "VRX уже запущен.\r\n\r\nОдновременно может быть запущен только один экземпляр."},
        {"sv_SE", "VRX has already started.\r\n\r\nOnly one instance at a time can be executed."},
        {"en_US", "VRX has already started.\r\n\r\nOnly one instance at a time can be executed."},
    };
    for (const auto& c : cases) {
        const TScopedEnv language("LANGUAGE", c.locale);
        EXPECT_EQ(GetAlreadyStartedText(), QString::fromUtf8(c.text)) << c.locale;
    }
}

} // namespace
