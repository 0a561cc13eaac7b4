#include "startup/CommandLine.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "platform/FileNameCodec.h"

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
    gCommandLineParams.RunFailure = eRunExit::ExportFailed;
    ReadCommandLine({});
    const TCommandLineParams& p = gCommandLineParams;
    EXPECT_TRUE(p.CommandLine.isEmpty() && p.Profile.isEmpty() && p.Export0.isEmpty() && p.Sort.isEmpty());
    EXPECT_FALSE(p.Uninstall || p.AutomationDone || p.AutoStart || p.AutoClose || p.SelectInv);
    EXPECT_EQ(p.SelectCol, 0);
    EXPECT_EQ(p.WindowState, 0);
    EXPECT_EQ(p.RunFailure, 0);
}

// Each option is one whole argument: its name exactly, then "="; a flag is
// "yes" exactly, a value the first one not empty.
TEST(CommandLine, OptionPatterns)
{
    const struct
    {
        QStringList arguments;
        bool uninstall, autoStart, autoClose, recycleBin;
        const char* profile;
        std::int32_t selectCol, windowState;
    } cases[] = {
        {{"Uninstall=yes", "AutoStart=yes"}, true, true, false, false, "", 0, 0},
        {{"Uninstall=yesterday", "XAutoStart=yes", "AutoClose=yes "}, false, false, false, false, "", 0, 0},
        {{"autostart=yes", "AutoClose=Yes"}, false, false, false, false, "", 0, 0},
        {{"AutoClose=yes,RecycleBin=yes"}, false, false, false, false, "", 0, 0},
        {{"AutoClose=no", "AutoClose=yes"}, false, false, true, false, "", 0, 0},
        {{"Profile="}, false, false, false, false, "", 0, 0},
        {{"Profile=", "Profile=second"}, false, false, false, false, "second", 0, 0},
        {{"Profile=first", "Profile=second"}, false, false, false, false, "first", 0, 0},
        {{"Profile=x AutoClose=yes"}, false, false, false, false, "x AutoClose=yes", 0, 0},
        {{"Profile=Été Фото 写真"}, false, false, false, false, "Été Фото 写真", 0, 0},
        {{"SelectCol=all"}, false, false, false, false, "", 2147483647, 0},
        {{"SelectCol=all-1"}, false, false, false, false, "", -1, 0},
        {{"SelectCol=ALL"}, false, false, false, false, "", 0, 0},
        {{"SelectCol=3"}, false, false, false, false, "", 0, 0},
        {{"SelectCol=all-1x"}, false, false, false, false, "", 0, 0},
        {{"WindowState=maximized"}, false, false, false, false, "", 0, 1},
        {{"WindowState=minimized"}, false, false, false, false, "", 0, -1},
        {{"WindowState=Minimized"}, false, false, false, false, "", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u'|').toStdString());
        ReadCommandLine(c.arguments);
        const TCommandLineParams& p = gCommandLineParams;
        EXPECT_EQ(p.CommandLine, BuildCommandLine(c.arguments));
        EXPECT_EQ(p.Uninstall, c.uninstall);
        EXPECT_EQ(p.AutoStart, c.autoStart);
        EXPECT_EQ(p.AutoClose, c.autoClose);
        EXPECT_EQ(p.RecycleBin, c.recycleBin);
        EXPECT_EQ(p.Profile, QString::fromUtf8(c.profile));
        EXPECT_EQ(p.SelectCol, c.selectCol);
        EXPECT_EQ(p.WindowState, c.windowState);
    }
}

// Hostile paths and names reach their fields whole and turn on nothing they
// happen to contain: an option's text inside a value, double quotes, "=",
// blanks, a leading dash, bytes that are not UTF-8.
TEST(CommandLine, ValuesAreTakenWholeAndSwitchNothing)
{
    const QString notUtf8 = DecodeFileName(QByteArray("/data/caf\xE9/out.csv"));
    const struct
    {
        QStringList arguments;
        const char* field; // the value option looked at
        QString value;
    } cases[] = {
        {{"Export1=/data/Uninstall=yes/out.csv"}, "Export1", QStringLiteral("/data/Uninstall=yes/out.csv")},
        {{"Export0=/data/AutoClose=yes AutoStart=yes.csv"}, "Export0",
         QStringLiteral("/data/AutoClose=yes AutoStart=yes.csv")},
        {{"Export2=/a/Export1=/b.json"}, "Export2", QStringLiteral("/a/Export1=/b.json")},
        {{"Export1=/a/\"quoted\"=1.csv"}, "Export1", QStringLiteral("/a/\"quoted\"=1.csv")},
        {{"Profile=\"Photos\""}, "Profile", QStringLiteral("\"Photos\"")},
        {{"SelectDir=/home/ann/Profile=x SearchDuplFolders=yes"}, "SelectDir",
         QStringLiteral("/home/ann/Profile=x SearchDuplFolders=yes")},
        {{"Export0=", "Export0=-rf.csv"}, "Export0", QStringLiteral("-rf.csv")},
        {{"Sort=filesize,"}, "Sort", QStringLiteral("filesize,")},
        {{QStringLiteral("Export1=") + notUtf8}, "Export1", notUtf8},
        {{"/data/Export1=x.csv", "--Export1=y.csv", "export1=z.csv"}, "Export1", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u'|').toStdString());
        ReadCommandLine(c.arguments);
        const TCommandLineParams& p = gCommandLineParams;
        const std::map<std::string, QString> values = {{"Profile", p.Profile}, {"Export0", p.Export0},
                                                       {"Export1", p.Export1}, {"Export2", p.Export2},
                                                       {"SelectDir", p.SelectDir}, {"Sort", p.Sort}};
        for (const auto& [name, value] : values)
            EXPECT_EQ(value, name == c.field ? c.value : QString()) << name;
        EXPECT_FALSE(p.Uninstall || p.AutoStart || p.AutoClose || p.SearchDuplFolders || p.HideFilesAll
                     || p.SortDesc || p.SelectInv || p.RecycleBin);
    }
}

// An unattended run's exit code: the first failure recorded, else whether
// the automation ran.
TEST(CommandLine, UnattendedRunsAndTheirExitCodes)
{
    const struct
    {
        QStringList arguments;
        bool unattended;
    } runs[] = {
        {{"Profile=p", "AutoStart=yes"}, true},
        {{"Profile=p"}, false},
        {{"AutoStart=yes"}, false},
    };
    for (const auto& r : runs) {
        ReadCommandLine(r.arguments);
        EXPECT_EQ(IsUnattendedRun(gCommandLineParams), r.unattended) << r.arguments.join(u' ').toStdString();
    }

    TCommandLineParams p;
    EXPECT_EQ(UnattendedExitCode(p), eRunExit::SearchFailed); // the search never reached its end
    p.AutomationDone = true;
    EXPECT_EQ(UnattendedExitCode(p), eRunExit::Success);
    SetRunFailure(p, eRunExit::ExportFailed);
    SetRunFailure(p, eRunExit::SearchFailed);
    EXPECT_EQ(UnattendedExitCode(p), eRunExit::ExportFailed);
}

TEST(CommandLine, UnattendedSearch)
{
    ReadCommandLine({"Profile=Photos", "AutoStart=yes", "SearchDuplFolders=yes", "HideFilesAll=yes",
                     "Export0=/tmp/all.csv", "Sort=filedate", "SortDesc=yes", "SelectDir=/home/ann/Old photos",
                     "SelectCol=all-1", "SelectInv=yes", "Export1=/tmp/sel.HTML", "Export2=/tmp/end.json",
                     "AutoClose=yes"});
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
        {"de_AT.UTF-8", "Quenlowe wurde schon gestartet.\r\n\r\nPro Lizenz kann nur eine Instanz ausgeführt werden."},
        {"de", "Quenlowe wurde schon gestartet.\r\n\r\nPro Lizenz kann nur eine Instanz ausgeführt werden."},
        {"es_MX", "Quenlowe ya se inició.\r\n\r\nSolo una instancia se puede ejecutar a la vez."},
        {"fr_CA", "Quenlowe est déjà démarré.\r\n\r\nUne seule instance peut être exécutée à la fois."},
        {"it_IT", "Quenlowe si è appena avviato,\r\n\r\né possibile eseguire una sola istanza per volta."},
        {"ja_JP", "Quenloweは既に開始されています。\r\n\r\n一度に実行できるインスタンスは1つだけです。"},
        {"ko_KR", "Quenlowe가 이미 실행중입니다.\r\n\r\n오직 한번에 하나의 프로그램만 실행 가능합니다."},
        {"nl_NL", "Quenlowe is al gestart.\r\n\r\nEen exemplaar kan tegelijkertijd worden uitgevoerd."},
        {"pl_PL", "Quenlowe jest już uruchomiony.\r\n\r\nProgram może być uruchomiony tylko raz."},
        {"pt_BR", "Quenlowe já se encontra iniciado.\r\n\r\nApenas uma sessão pode ser executada de cada vez."},
        {"ru_RU", "Quenlowe уже запущен.\r\n\r\nОдновременно может быть запущен только один экземпляр."},
        {"sv_SE", "Quenlowe has already started.\r\n\r\nOnly one instance at a time can be executed."},
        {"en_US", "Quenlowe has already started.\r\n\r\nOnly one instance at a time can be executed."},
    };
    for (const auto& c : cases) {
        const TScopedEnv language("LANGUAGE", c.locale);
        EXPECT_EQ(GetAlreadyStartedText(), QString::fromUtf8(c.text)) << c.locale;
    }
}

} // namespace
