// The readers of a picture's keyword blocks over built bytes: XMP packets,
// IPTC records, Photoshop resources and XPKeywords, whole, damaged and cut.
// (Pictures that exiftool wrote are read in MediaInfoRetrieveTest.)

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "common/GuardedBytes.h"
#include "media/MetadataImage.h"

namespace {

using testutil::TGuardedCopy;

QByteArray Dataset(int record, int dataset, const QByteArray& value)
{
    QByteArray out;
    out += char(0x1C);
    out += char(record);
    out += char(dataset);
    out += char(value.size() >> 8);
    out += char(value.size() & 0xFF);
    return out + value;
}

QByteArray Resource(int id, const QByteArray& name, const QByteArray& data)
{
    QByteArray out("8BIM");
    out += char(id >> 8);
    out += char(id & 0xFF);
    out += char(name.size());
    out += name;
    if ((name.size() + 1) % 2 != 0)
        out += '\0';
    for (int shift : {24, 16, 8, 0})
        out += char((data.size() >> shift) & 0xFF);
    out += data;
    if (data.size() % 2 != 0)
        out += '\0';
    return out;
}

QByteArray Utf16(const QString& text)
{
    QByteArray out;
    for (const QChar c : text) {
        out += char(c.unicode() & 0xFF);
        out += char(c.unicode() >> 8);
    }
    return out;
}

// Each reader runs over a copy at the end of readable memory.
template <typename Reader>
auto OverGuarded(const QByteArray& bytes, Reader reader)
{
    const TGuardedCopy copy(bytes.constData(), std::size_t(bytes.size()));
    return reader(QByteArrayView(copy.Data, bytes.size()));
}

TEST(ImageKeywords, IptcRecords)
{
    const QByteArray ann = Dataset(2, 25, "ann");
    const QByteArray bob = Dataset(2, 25, " bob ");
    struct sCase
    {
        const char* name;
        QByteArray records;
        QStringList keywords;
    };
    const sCase cases[] = {
        {"two keywords among other datasets", Dataset(2, 0, QByteArray("\x00\x04", 2)) + ann + Dataset(2, 5, "title") + bob,
         {"ann", "bob"}},
        {"Latin bytes without a character set", Dataset(2, 25, "caf\xE9"), {QStringLiteral("caf\u00E9")}},
        {"UTF-8 without a character set", Dataset(2, 25, "caf\xC3\xA9"), {QStringLiteral("caf\u00E9")}},
        {"UTF-8 named", Dataset(1, 90, "\x1B%G") + Dataset(2, 25, "\xC4\x89"), {QStringLiteral("\u0109")}},
        {"zeros after the records", ann + QByteArray(16, '\0'), {"ann"}},
        {"an empty keyword", Dataset(2, 25, "  ") + ann, {"ann"}},
        {"extended length", QByteArray("\x1C\x02\x19\x80\x02\x00\x03", 7) + "bob" + ann, {"bob", "ann"}},
        {"extended length of no bytes", ann + QByteArray("\x1C\x02\x19\x80\x00", 5) + "bob", {"ann"}},
        {"extended length of five bytes", ann + QByteArray("\x1C\x02\x19\x80\x05\0\0\0\0\3", 10) + "bob", {"ann"}},
        {"length past the end", ann + Dataset(2, 25, "bob").left(7), {"ann"}},
        {"cut in a header", ann + QByteArray("\x1C\x02\x19\x00", 4), {"ann"}},
        {"empty", QByteArray(), {}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OverGuarded(c.records, IptcKeywords), c.keywords);
    }
}

TEST(ImageKeywords, PhotoshopResources)
{
    const QByteArray iptc = Dataset(2, 25, "ann");
    struct sCase
    {
        const char* name;
        QByteArray resources;
        QByteArray found;
    };
    const sCase cases[] = {
        {"after a resource with an odd name and data",
         Resource(0x0425, "x", "odd") + Resource(0x0404, QByteArray(), iptc), iptc},
        {"named", Resource(0x0404, "IPTC", iptc), iptc},
        {"none", Resource(0x0425, QByteArray(), "0123456789abcdef"), QByteArray()},
        {"data past the end", Resource(0x0404, QByteArray(), iptc).left(14), QByteArray()},
        {"name past the end", QByteArray("8BIM\x04\x04\xFF", 7), QByteArray()},
        {"not a resource", QByteArray("MIB8") + Resource(0x0404, QByteArray(), iptc), QByteArray()},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OverGuarded(c.resources, [](QByteArrayView r) { return PhotoshopIptc(r).toByteArray(); }),
                  c.found);
    }
}

TEST(ImageKeywords, XmpPackets)
{
    const QByteArray head = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
                            "<x:xmpmeta xmlns:x='adobe:ns:meta/'>"
                            "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                            "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>";
    const QByteArray tail = "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
    const QByteArray subject = "<dc:subject><rdf:Bag><rdf:li>alpha</rdf:li><rdf:li> beta &amp; co </rdf:li>"
                               "<rdf:li/></rdf:Bag></dc:subject>";
    struct sCase
    {
        const char* name;
        QByteArray packet;
        QStringList keywords;
    };
    const sCase cases[] = {
        {"a bag", head + subject + tail, {"alpha", "beta & co"}},
        {"other lists are not keywords",
         head + "<dc:creator><rdf:Seq><rdf:li>Ann</rdf:li></rdf:Seq></dc:creator>" + subject + tail,
         {"alpha", "beta & co"}},
        {"another prefix for the namespace",
         "<a:RDF xmlns:a='http://www.w3.org/1999/02/22-rdf-syntax-ns#' xmlns:e='http://purl.org/dc/elements/1.1/'>"
         "<a:Description><e:subject><a:Bag><a:li>gamma</a:li></a:Bag></e:subject></a:Description></a:RDF>",
         {"gamma"}},
        {"subject of another namespace",
         head + "<s:subject xmlns:s='urn:other'><rdf:Bag><rdf:li>no</rdf:li></rdf:Bag></s:subject>" + tail, {}},
        {"cut inside the second keyword", (head + subject + tail).left(head.size() + 45), {"alpha"}},
        {"not XML", QByteArray("\x00\xFF<<<", 5), {}},
        // An entity that would grow to gigabytes ends the packet.
        {"entity expansion",
         "<!DOCTYPE x [<!ENTITY a 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa'>"
         "<!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'>"
         "<!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;'>"
         "<!ENTITY d '&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;'>"
         "<!ENTITY e '&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;'>]>"
             + head.mid(head.indexOf("<x:xmpmeta")) + "<dc:subject><rdf:Bag><rdf:li>&e;</rdf:li></rdf:Bag></dc:subject>"
             + tail,
         {}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OverGuarded(c.packet, XmpSubjects), c.keywords);
    }
}

TEST(ImageKeywords, XpKeywords)
{
    struct sCase
    {
        const char* name;
        QByteArray bytes;
        QStringList keywords;
    };
    const sCase cases[] = {
        {"ended by a zero", Utf16(QStringLiteral("eps; zeta;\u00E9")) + QByteArray(2, '\0') + Utf16("junk"),
         {"eps", "zeta", QStringLiteral("\u00E9")}},
        {"without its zero", Utf16("eps"), {"eps"}},
        {"an odd byte at the end", Utf16("eps") + "z", {"eps"}},
        {"separators only", Utf16(";; ;"), {}},
        {"empty", QByteArray(), {}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OverGuarded(c.bytes, XpKeywords), c.keywords);
    }
}

} // namespace
