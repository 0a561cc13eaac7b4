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
//         [--break-index]
//   --fill         ids missing from the table are taken from the English
//                  table, each with a warning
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
        return Fail(QStringLiteral("usage: LangGen <table.txt> <name> <out.c> <symbol> [--fill <english.txt>] [--break-index]"));
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    const QString outPath = QString::fromLocal8Bit(argv[3]);
    const QByteArray symbol(argv[4]);
    QString fillPath;
    bool breakIndex = false;
    for (int i = 5; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--fill" && i + 1 < argc)
            fillPath = QString::fromLocal8Bit(argv[++i]);
        else if (arg == "--break-index")
            breakIndex = true;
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
                std::fprintf(stderr, "LangGen: warning: %s has no id %d, the English text is used\n",
                             name.toUtf8().constData(), id);
                table[id] = text;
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
