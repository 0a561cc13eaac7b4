#include "startup/CommandLine.h"

#include <limits>

#include <QRegularExpression>

#include "devices/SysInfo.h"

TCommandLineParams gCommandLineParams;

namespace {

const char* const kQuotedOptions[] = {"Profile", "Export0", "Export1", "Export2", "SelectDir"};

QString QuotedArgument(const QString& argument)
{
    const qsizetype eq = argument.indexOf(QLatin1Char('='));
    if (eq > 0) {
        const QStringView name = QStringView(argument).left(eq);
        const QStringView value = QStringView(argument).mid(eq + 1);
        for (const char* option : kQuotedOptions) {
            if (!name.endsWith(QLatin1String(option)))
                continue;
            if (value.startsWith(QLatin1Char('"')))
                return argument; // quoted by the user already
            return argument.left(eq + 1) + QLatin1Char('"') + value.toString() + QLatin1Char('"');
        }
    }
    if (argument.isEmpty() || argument.contains(QLatin1Char(' ')) || argument.contains(QLatin1Char('\t')))
        return QLatin1Char('"') + argument + QLatin1Char('"');
    return argument;
}

// The first capture of the pattern's first match; empty when it does not match.
QString Capture(const QString& text, const char* pattern)
{
    const QRegularExpression re(QString::fromLatin1(pattern));
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? m.captured(1) : QString();
}

bool Matches(const QString& text, const char* pattern)
{
    return QRegularExpression(QString::fromLatin1(pattern)).match(text).hasMatch();
}

} // namespace

QString BuildCommandLine(const QStringList& arguments)
{
    QStringList parts;
    for (const QString& argument : arguments)
        parts.append(QuotedArgument(argument));
    return parts.join(QLatin1Char(' '));
}

void ReadCommandLine(const QString& commandLine)
{
    TCommandLineParams& p = gCommandLineParams;
    p = TCommandLineParams();
    p.CommandLine = commandLine;
    if (commandLine.isEmpty())
        return;
    const QString& t = commandLine;
    p.Uninstall = Matches(t, "Uninstall=yes[^a-zA-Z0-9]?");
    p.Profile = Capture(t, "Profile=\"([^\"]+)\"");
    p.SearchDuplFolders = Matches(t, "SearchDuplFolders=yes[^a-zA-Z0-9]?");
    p.HideFilesAll = Matches(t, "HideFilesAll=yes[^a-zA-Z0-9]?");
    p.Export0 = Capture(t, "Export0=\"([^\"]+)\"");
    p.Export1 = Capture(t, "Export1=\"([^\"]+)\"");
    p.Export2 = Capture(t, "Export2=\"([^\"]+)\"");
    p.Sort = Capture(t, "Sort=([a-zA-Z0-9]+)");
    p.SortDesc = Matches(t, "SortDesc=yes[^a-zA-Z0-9]?");
    p.SelectDir = Capture(t, "SelectDir=\"([^\"]+)\"");
    const QString column = Capture(t, "SelectCol=([a-zA-Z0-9\\-]+)");
    p.SelectCol = column == QLatin1String("all")     ? std::numeric_limits<std::int32_t>::max()
                  : column == QLatin1String("all-1") ? -1
                                                     : 0;
    const QString state = Capture(t, "WindowState=([a-zA-Z0-9\\-]+)");
    p.WindowState = state == QLatin1String("minimized") ? -1 : state == QLatin1String("maximized") ? 1 : 0;
    p.SelectInv = Matches(t, "SelectInv=yes[^a-zA-Z0-9]?");
    p.RecycleBin = Matches(t, "RecycleBin=yes[^a-zA-Z0-9]?");
    p.AutoStart = Matches(t, "AutoStart=yes[^a-zA-Z0-9]?");
    p.AutoClose = Matches(t, "AutoClose=yes[^a-zA-Z0-9]?");
}

QString GetAlreadyStartedText()
{
    int primary = 0;
    GetUILanguageText(&primary, nullptr);
    switch (primary) {
    case 7: return QStringLiteral("VRX wurde schon gestartet.\r\n\r\nPro Lizenz kann nur eine Instanz ausgeführt werden.");
    case 10: return QStringLiteral("VRX ya se inició.\r\n\r\nSolo una instancia se puede ejecutar a la vez.");
    case 12: return QStringLiteral("VRX est déjà démarré.\r\n\r\nUne seule instance peut être exécutée à la fois.");
    case 16: return QStringLiteral("VRX si è appena avviato,\r\n\r\né possibile eseguire una sola istanza per volta.");
    case 17: return QStringLiteral("VRXは既に開始されています。\r\n\r\n一度に実行できるインスタンスは1つだけです。");
    case 18: return QStringLiteral("VRX가 이미 실행중입니다.\r\n\r\n오직 한번에 하나의 프로그램만 실행 가능합니다.");
    case 19: return QStringLiteral("VRX is al gestart.\r\n\r\nEen exemplaar kan tegelijkertijd worden uitgevoerd.");
    case 21: return QStringLiteral("VRX jest już uruchomiony.\r\n\r\nProgram może być uruchomiony tylko raz.");
    case 22: return QStringLiteral("VRX já se encontra iniciado.\r\n\r\nApenas uma sessão pode ser executada de cada vez.");
    case 25: return QStringLiteral("VRX уже запущен.\r\n\r\nОдновременно может быть запущен только один экземпляр.");
    default: return QStringLiteral("VRX has already started.\r\n\r\nOnly one instance at a time can be executed.");
    }
}
