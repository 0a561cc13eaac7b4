#pragma once

// Builders of audio tag bytes for the tests and the fuzzing seeds: ID3v2
// frames and tags, ID3v1 tags, FLAC metadata blocks, Vorbis comment lists,
// Ogg pages and APEv2 items and tags, and tiny cover pictures made with
// QImage at run time. Every builder writes what it is told, lengths included,
// so a test can also build damaged input on purpose.

#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QRgb>
#include <QString>

namespace testutil {

using ByteList = std::vector<QByteArray>;

// A picture of width x height pixels of one colour: "JPEG", "PNG" or "BMP".
QByteArray TinyPicture(const char* format, QRgb colour, int width = 2, int height = 2);
// A 1 x 1 GIF of one red pixel (Qt writes no GIF).
QByteArray TinyGif();

QByteArray BigEndian32(std::uint32_t value);
QByteArray LittleEndian32(std::uint32_t value);
QByteArray Synchsafe32(std::uint32_t value);

// ID3v2. A text frame's data: the encoding byte, then the text in it: 0 the
// bytes of latin1 as given, 1 FF FE and UTF-16LE, 2 UTF-16BE without mark,
// 3 UTF-8. No terminator is added.
QByteArray Id3TextData(int encoding, const QString& text);
// A frame of major version 2 (3-character id, 24-bit size), 3 (32-bit
// big-endian size) or 4 (synchsafe size). size overrides the stored size.
QByteArray Id3Frame(int major, const QByteArray& id, const QByteArray& data, std::uint8_t formatFlags = 0,
                    std::int64_t size = -1);
QByteArray Id3TextFrame(int major, const QByteArray& id, const QString& text, int encoding = 3);
// COMM / COM data: encoding, language, description with its terminator, text.
QByteArray Id3CommentData(int encoding, const QByteArray& language, const QString& description, const QString& text);
// APIC data: encoding, MIME type, picture type, description with its terminator, picture.
QByteArray Id3ApicData(int encoding, const QByteArray& mime, std::uint8_t pictureType, const QString& description,
                       const QByteArray& picture);
// PIC data (v2.2): encoding, 3-character image format, picture type, description, picture.
QByteArray Id3PicData(const QByteArray& format, std::uint8_t pictureType, const QByteArray& picture);
// A 10-byte header and the frames, followed by padding zero bytes; the tag
// size counts frames and padding unless tagSize is given.
QByteArray Id3Tag(int major, const QByteArray& frames, std::uint8_t flags = 0, int padding = 0,
                  std::int64_t tagSize = -1);
// The 128-byte ID3v1 tag; a track of 0 or more makes it ID3v1.1.
QByteArray Id3v1Tag(const QByteArray& title, const QByteArray& artist, const QByteArray& album,
                    const QByteArray& year, const QByteArray& comment, int track, std::uint8_t genre);
// Bytes that stand for MPEG audio frames after a tag.
QByteArray FakeAudio(int size);

// A Vorbis comment list: vendor, count (the number of entries unless given),
// entries "KEY=value".
QByteArray VorbisComments(const QByteArray& vendor, const ByteList& entries, std::int64_t count = -1);
// A FLAC PICTURE block's data.
QByteArray FlacPictureData(std::uint32_t pictureType, const QByteArray& mime, const QByteArray& description,
                           const QByteArray& picture);
// A metadata block header (last flag, type, 24-bit length) and its data;
// length overrides the stored length.
QByteArray FlacBlock(int type, const QByteArray& data, bool last, std::int64_t length = -1);
// "fLaC", the blocks, then bytes standing for audio frames.
QByteArray FlacFile(const ByteList& blocks, int audioSize = 64);
// The comment packet of Vorbis ("\x03vorbis"), Opus ("OpusTags") or Theora
// ("\x81theora") around a comment list.
QByteArray VorbisCommentPacket(const QByteArray& comments);
QByteArray OpusTagsPacket(const QByteArray& comments);
QByteArray TheoraCommentPacket(const QByteArray& comments);
// Ogg pages: each packet begins a page of its own and spans as many pages as
// it needs with at most maxSegments lacing values a page.
QByteArray OggPages(const ByteList& packets, int maxSegments = 255);
// One page of one body, the lacing values given.
QByteArray OggPage(const std::vector<std::uint8_t>& lacing, const QByteArray& body);

// An APEv2 item: value size, flags, key with its zero byte, value.
QByteArray ApeItem(const QByteArray& key, const QByteArray& value, std::uint32_t flags = 0);
// A binary cover item: the file name, a zero byte, the picture.
QByteArray ApeCoverItem(const QByteArray& key, const QByteArray& picture);
// An APEv2 tag with header and/or footer around the items; itemCount
// overrides the count stored.
QByteArray ApeTag(const ByteList& items, bool header = true, bool footer = true, std::uint32_t version = 2000,
                  std::int64_t itemCount = -1);

QByteArray Join(const ByteList& parts);

} // namespace testutil
