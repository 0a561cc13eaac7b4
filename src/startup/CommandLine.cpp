#include "startup/CommandLine.h"

#include <limits>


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

// The value of the first argument Name=value whose value is not empty;
// empty when there is none.
QString OptionValue(const QStringList& arguments, QLatin1StringView name)
{
    for (const QString& argument : arguments) {
        if (argument.size() > name.size() + 1 && argument[name.size()] == u'=' && argument.startsWith(name))
            return argument.mid(name.size() + 1);
    }
    return QString();
}

// The options ReadCommandLine reads, each with what its value takes: "yes"
// for a flag, the words of a word (split at "|"), any text when null.
struct sOptionForm
{
    QLatin1StringView name;
    const char* words;
};
const sOptionForm kOptionForms[] = {
    {QLatin1StringView("Uninstall"), "yes"},
    {QLatin1StringView("Profile"), nullptr},
    {QLatin1StringView("SearchDuplFolders"), "yes"},
    {QLatin1StringView("HideFilesAll"), "yes"},
    {QLatin1StringView("Export0"), nullptr},
    {QLatin1StringView("Export1"), nullptr},
    {QLatin1StringView("Export2"), nullptr},
    {QLatin1StringView("Sort"), nullptr},
    {QLatin1StringView("SortDesc"), "yes"},
    {QLatin1StringView("SelectDir"), nullptr},
    {QLatin1StringView("SelectCol"), "all|all-1"},
    {QLatin1StringView("WindowState"), "minimized|maximized"},
    {QLatin1StringView("SelectInv"), "yes"},
    {QLatin1StringView("RecycleBin"), "yes"},
    {QLatin1StringView("AutoStart"), "yes"},
    {QLatin1StringView("AutoClose"), "yes"},
};

// Whether an argument is Name=yes exactly.
bool Flag(const QStringList& arguments, QLatin1StringView name)
{
    for (const QString& argument : arguments) {
        if (argument.size() == name.size() + 4 && argument.startsWith(name) && argument[name.size()] == u'='
            && QStringView(argument).sliced(name.size() + 1) == QLatin1StringView("yes"))
            return true;
    }
    return false;
}

} // namespace

QString BuildCommandLine(const QStringList& arguments)
{
    QStringList parts;
    for (const QString& argument : arguments)
        parts.append(QuotedArgument(argument));
    return parts.join(QLatin1Char(' '));
}

void ReadCommandLine(const QStringList& arguments)
{
    TCommandLineParams& p = gCommandLineParams;
    p = TCommandLineParams();
    p.CommandLine = BuildCommandLine(arguments);
    const QStringList& a = arguments;
    p.Uninstall = Flag(a, QLatin1StringView("Uninstall"));
    p.Profile = OptionValue(a, QLatin1StringView("Profile"));
    p.SearchDuplFolders = Flag(a, QLatin1StringView("SearchDuplFolders"));
    p.HideFilesAll = Flag(a, QLatin1StringView("HideFilesAll"));
    p.Export0 = OptionValue(a, QLatin1StringView("Export0"));
    p.Export1 = OptionValue(a, QLatin1StringView("Export1"));
    p.Export2 = OptionValue(a, QLatin1StringView("Export2"));
    p.Sort = OptionValue(a, QLatin1StringView("Sort"));
    p.SortDesc = Flag(a, QLatin1StringView("SortDesc"));
    p.SelectDir = OptionValue(a, QLatin1StringView("SelectDir"));
    const QString column = OptionValue(a, QLatin1StringView("SelectCol"));
    p.SelectCol = column == QLatin1String("all")     ? std::numeric_limits<std::int32_t>::max()
                  : column == QLatin1String("all-1") ? -1
                                                     : 0;
    const QString state = OptionValue(a, QLatin1StringView("WindowState"));
    p.WindowState = state == QLatin1String("minimized") ? -1 : state == QLatin1String("maximized") ? 1 : 0;
    p.SelectInv = Flag(a, QLatin1StringView("SelectInv"));
    p.RecycleBin = Flag(a, QLatin1StringView("RecycleBin"));
    p.AutoStart = Flag(a, QLatin1StringView("AutoStart"));
    p.AutoClose = Flag(a, QLatin1StringView("AutoClose"));
}

QString CommandLineFault(const QStringList& arguments)
{
    QStringList given;
    for (const QString& argument : arguments) {
        const qsizetype equals = argument.indexOf(u'=');
        const QString name = equals < 0 ? argument : argument.left(equals);
        const QString value = equals < 0 ? QString() : argument.mid(equals + 1);
        const sOptionForm* form = nullptr;
        const sOptionForm* otherCase = nullptr;
        for (const sOptionForm& f : kOptionForms) {
            if (name == f.name)
                form = &f;
            else if (name.compare(f.name, Qt::CaseInsensitive) == 0)
                otherCase = &f;
        }
        const auto fault = [&argument](const QString& why) { return argument + QStringLiteral(": ") + why; };
        if (form == nullptr && otherCase != nullptr)
            return fault(QStringLiteral("no program option named ") + name + QStringLiteral(" (")
                         + QString(otherCase->name) + QStringLiteral(" is spelt with its case)"));
        if (form == nullptr)
            return fault(equals < 0 ? QStringLiteral("Name=value expected")
                                    : QStringLiteral("no program option named ") + name);
        const QStringList words =
            form->words != nullptr ? QString::fromLatin1(form->words).split(u'|') : QStringList();
        if (words.isEmpty() ? value.isEmpty() : !words.contains(value))
            return fault(words.isEmpty()                         ? QStringLiteral("a value expected")
                         : words == QStringList{QStringLiteral("yes")} ? name + QStringLiteral("=yes expected")
                                                                       : words.join(QStringLiteral(" or "))
                                                                             + QStringLiteral(" expected"));
        if (given.contains(name))
            return fault(name + QStringLiteral(" given before"));
        given.append(name);
    }
    return QString();
}

bool IsUnattendedRun(const TCommandLineParams& params)
{
    return params.AutoStart && !params.Profile.isEmpty();
}

void SetRunFailure(TCommandLineParams& params, int code)
{
    if (params.RunFailure == eRunExit::Success)
        params.RunFailure = code;
}

int UnattendedExitCode(const TCommandLineParams& params)
{
    if (params.RunFailure != eRunExit::Success)
        return params.RunFailure;
    return params.AutomationDone ? int(eRunExit::Success) : int(eRunExit::SearchFailed);
}

QString GetAlreadyStartedText()
{
    int primary = 0;
    GetUILanguageText(&primary, nullptr);
    switch (primary) {
    case 7: return QStringLiteral("Quenlowe wurde schon gestartet.\r\n\r\nPro Lizenz kann nur eine Instanz ausgeführt werden.");
    case 10: return QStringLiteral("Quenlowe ya se inició.\r\n\r\nSolo una instancia se puede ejecutar a la vez.");
    case 12: return QStringLiteral("Quenlowe est déjà démarré.\r\n\r\nUne seule instance peut être exécutée à la fois.");
    case 16: return QStringLiteral("Quenlowe si è appena avviato,\r\n\r\né possibile eseguire una sola istanza per volta.");
    case 17: return QStringLiteral("Quenloweは既に開始されています。\r\n\r\n一度に実行できるインスタンスは1つだけです。");
    case 18: return QStringLiteral("Quenlowe가 이미 실행중입니다.\r\n\r\n오직 한번에 하나의 프로그램만 실행 가능합니다.");
    case 19: return QStringLiteral("Quenlowe is al gestart.\r\n\r\nEen exemplaar kan tegelijkertijd worden uitgevoerd.");
    case 21: return QStringLiteral("Quenlowe jest już uruchomiony.\r\n\r\nProgram może być uruchomiony tylko raz.");
    case 22: return QStringLiteral("Quenlowe já se encontra iniciado.\r\n\r\nApenas uma sessão pode ser executada de cada vez.");
    case 25: return QStringLiteral("Quenlowe уже запущен.\r\n\r\nОдновременно может быть запущен только один экземпляр.");
    default: return QStringLiteral("Quenlowe has already started.\r\n\r\nOnly one instance at a time can be executed.");
    }
}
