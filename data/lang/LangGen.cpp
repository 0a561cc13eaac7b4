// Build tool: turns a text table of data/lang (UTF-8, "id<TAB>text" lines)
// into the C source of a string table in the form the program reads
// (app/LangTable.h):
//   "QLNG", block count (32 bits), then per block its number (id / 16) and the
//   offset of its strings (32 bits each, ascending block numbers); a block is
//   16 strings, each a 16-bit length in UTF-16 units followed by the units.
//   Numbers are little-endian.
// A text is held as its UTF-8 bytes, each read as a character of the table's
// code page (id 8; 1252 when it has none). A text that does not read back to
// the same bytes stops the build, naming the table and the id.
//
// LangGen <table.txt> <name> <out.c> <symbol> [--fill <english.txt>]
//         [--quiet] [--pseudo] [--break-index]
//   --fill         ids missing from the table are taken from the English
//                  table, each with a warning
//   --quiet        with --fill: without the warnings (a test library made
//                  of a few texts of its own)
//   --pseudo       with --fill: the English texts taken have each Latin
//                  letter replaced by an accented one of the same shape and
//                  no warning (a test language in which every text that
//                  holds a letter differs from the English one)
//   --break-index  the last block's offset points past the table (a damaged
//                  library for the tests)

#include <cstdio>
#include <cstdint>
#include <map>
#include <string>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include "platform/CodePage.h"

namespace {

int Fail(const QString& text)
{
    std::fprintf(stderr, "LangGen: %s\n", text.toUtf8().constData());
    return 1;
}

QByteArray Unescape(const QByteArray& in)
{
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '\\' || i + 1 == in.size()) {
            out += in[i];
            continue;
        }
        const char c = in[++i];
        out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
    }
    return out;
}

bool ReadTable(const QString& path, std::map<int, QByteArray>& table, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = path + QStringLiteral(": cannot be read");
        return false;
    }
    int lineNo = 0;
    for (QByteArray line : file.readAll().split('\n')) {
        ++lineNo;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const qsizetype tab = line.indexOf('\t');
        bool ok = false;
        const int id = tab > 0 ? line.left(tab).toInt(&ok) : 0;
        if (!ok || id < 0 || id > 0xFFFF) {
            error = path + QLatin1Char(':') + QString::number(lineNo) + QStringLiteral(": not \"id<TAB>text\"");
            return false;
        }
        table[id] = Unescape(line.mid(tab + 1));
    }
    return true;
}

// The text with each ASCII letter replaced by an accented look-alike.
QByteArray Pseudo(const QByteArray& utf8)
{
    static const char16_t kLower[] = u"\u00E1\u0180\u00E7\u010F\u00E9\u0192\u011D\u0125\u00ED\u0135\u0137\u013A"
                                     u"\u0271\u00F1\u00F3\u01A5\u02A0\u0155\u0161\u0165\u00FA\u1E7D\u0175\u1E8B"
                                     u"\u00FD\u017E";
    static const char16_t kUpper[] = u"\u00C1\u0181\u00C7\u010E\u00C9\u0191\u011C\u0124\u00CD\u0134\u0136\u0139"
                                     u"\u1E40\u00D1\u00D3\u01A4\u01EA\u0154\u0160\u0164\u00DA\u1E7C\u0174\u1E8A"
                                     u"\u00DD\u017D";
    QString text = QString::fromUtf8(utf8);
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (u >= u'a' && u <= u'z')
            c = QChar(kLower[u - u'a']);
        else if (u >= u'A' && u <= u'Z')
            c = QChar(kUpper[u - u'A']);
    }
    return text.toUtf8();
}

void Put32(QByteArray& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += char(v >> (8 * i));
}

void Put16(QByteArray& out, std::uint16_t v)
{
    out += char(v);
    out += char(v >> 8);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5)
        return Fail(QStringLiteral(
            "usage: LangGen <table.txt> <name> <out.c> <symbol> [--fill <english.txt>] [--quiet] [--pseudo] "
            "[--break-index]"));
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    const QString outPath = QString::fromLocal8Bit(argv[3]);
    const QByteArray symbol(argv[4]);
    QString fillPath;
    bool breakIndex = false;
    bool pseudo = false;
    bool quiet = false;
    for (int i = 5; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--fill" && i + 1 < argc)
            fillPath = QString::fromLocal8Bit(argv[++i]);
        else if (arg == "--break-index")
            breakIndex = true;
        else if (arg == "--pseudo")
            pseudo = true;
        else if (arg == "--quiet")
            quiet = true;
        else
            return Fail(QStringLiteral("unknown option ") + QString::fromLocal8Bit(arg));
    }

    std::map<int, QByteArray> table;
    QString error;
    if (!ReadTable(source, table, error))
        return Fail(error);
    if (!fillPath.isEmpty()) {
        std::map<int, QByteArray> english;
        if (!ReadTable(fillPath, english, error))
            return Fail(error);
        for (const auto& [id, text] : english) {
            if (table.count(id) == 0 && id != 50) { // the language root path is each language's own
                table[id] = pseudo ? Pseudo(text) : text;
                if (!quiet && !pseudo)
                    std::fprintf(stderr, "LangGen: warning: %s has no id %d, the English text is used\n",
                                 name.toUtf8().constData(), id);
            }
        }
    }

    int codePage = 1252;
    if (auto it = table.find(8); it != table.end()) {
        bool ok = false;
        const int value = it->second.toInt(&ok);
        if (ok && IsKnownCodePage(value))
            codePage = value;
        else if (ok)
            return Fail(name + QStringLiteral(": code page ") + QString::number(value) + QStringLiteral(" unknown"));
    }

    // Blocks of 16 strings, as the string tables keep them.
    std::map<int, std::map<int, QString>> blocks;
    for (const auto& [id, utf8] : table) {
        QString held;
        QByteArray back;
        if (!CodePageToString(codePage, utf8, held) || !StringToCodePage(codePage, held, back) || back != utf8)
            return Fail(name + QStringLiteral(" id ") + QString::number(id)
                        + QStringLiteral(": the text does not read back unchanged in code page ")
                        + QString::number(codePage));
        if (held.size() > 0xFFFF)
            return Fail(name + QStringLiteral(" id ") + QString::number(id) + QStringLiteral(": too long"));
        blocks[id >> 4][id & 15] = held;
    }

    QByteArray bytes("QLNG");
    Put32(bytes, std::uint32_t(blocks.size()));
    QByteArray strings;
    std::uint32_t offset = 8 + 8 * std::uint32_t(blocks.size());
    std::size_t index = 0;
    for (const auto& [number, entries] : blocks) {
        Put32(bytes, std::uint32_t(number));
        const bool last = ++index == blocks.size();
        Put32(bytes, breakIndex && last ? 0x7FFFFFF0u : offset + std::uint32_t(strings.size()));
        for (int i = 0; i < 16; ++i) {
            auto it = entries.find(i);
            const QString text = it == entries.end() ? QString() : it->second;
            Put16(strings, std::uint16_t(text.size()));
            for (QChar c : text)
                Put16(strings, c.unicode());
        }
    }
    bytes += strings;

    QByteArray c = "/* Generated by LangGen: the string table " + name.toUtf8() + ". */\n"
                   "#include <stddef.h>\n"
                   "static const unsigned char kTable[] = {";
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (i % 16 == 0)
            c += "\n   ";
        c += " " + QByteArray::number(static_cast<unsigned char>(bytes[i])) + ",";
    }
    c += "\n};\n"
         "__attribute__((visibility(\"default\"))) const unsigned char* " + symbol + "(size_t* size)\n"
         "{\n    *size = sizeof(kTable);\n    return kTable;\n}\n";
    QFile out(outPath);
    if (!out.open(QIODevice::WriteOnly) || out.write(c) != c.size())
        return Fail(outPath + QStringLiteral(": cannot be written"));
    return 0;
}
