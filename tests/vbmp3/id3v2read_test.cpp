// The ID3v2 reader: every tag below gives the values of a table (TagLib 1.13's reading, but where
// TagLib 1.13 loses data); with TagLib 1.13 installed, the tags, a few thousand random mutations
// of them and the fuzz corpus are also read both ways (ReadTags and ReadTagsWithTagLib) and must
// give the same record, field by field, but on the roads where we follow the standard instead.
#include "id3v2read.h"
#include "tags_taglib.h"
#include "text.h"
#include "test_locale.h"
#include "vbmp3.h"
#include "vspl/codec.h"

#include <gtest/gtest.h>
#include <taglib/id3v1genres.h>
#include <taglib/taglib.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>

using vbmp3test::Locale;

namespace {

using Bytes = std::string;

// A literal with its NUL bytes.
template <std::size_t N>
Bytes B(const char (&s)[N])
{
    // Drops only the literal's closing NUL, so NUL bytes inside it stay: B("\0A\0") is three bytes
    // and B("TIT2\0") five, where a std::string built from the pointer alone would stop at the
    // first NUL.
    return Bytes(s, N - 1);
}

// Writes the low 8*n bits of v big-endian in n bytes, highest first; higher bits are lost.
// Be(0x81, 4) gives 00 00 00 81 and Be(6, 2) gives 00 06.
Bytes Be(std::uint32_t v, int n)
{
    Bytes b;
    for (int i = n - 1; i >= 0; --i)
        b.push_back(static_cast<char>(v >> (8 * i)));
    return b;
}

// Splits the low 28 bits of v into four 7-bit bytes, highest first, as ID3v2 stores tag sizes and
// 2.4 frame sizes. Example: 200 = 1*128 + 72 gives 00 00 01 48.
Bytes Synch(std::uint32_t v)
{
    return Bytes{static_cast<char>(v >> 21 & 0x7F), static_cast<char>(v >> 14 & 0x7F),
                 static_cast<char>(v >> 7 & 0x7F), static_cast<char>(v & 0x7F)};
}

// Frames of each version: name, content, and the two flag bytes where there are some.
Bytes F22(const Bytes& id, const Bytes& body) { return id + Be(static_cast<std::uint32_t>(body.size()), 3) + body; }
// A 2.3 frame: four-letter id, the body size as a plain 32-bit big-endian number, two flag bytes,
// then the body. In 2.3 the second flag byte holds 0x80 for compression and 0x40 for encryption,
// as the cases below use them.
Bytes F23(const Bytes& id, const Bytes& body, unsigned flags = 0)
{
    return id + Be(static_cast<std::uint32_t>(body.size()), 4) + Be(flags, 2) + body;
}
// A 2.4 frame, laid out like F23 but with a synchsafe size. The second flag byte holds 0x08 for
// compression, 0x04 for encryption, 0x02 for unsynchronisation and 0x01 for a data length
// indicator, so 0x09 means compressed with a length and 0x0B adds unsynchronisation.
Bytes F24(const Bytes& id, const Bytes& body, unsigned flags = 0)
{
    return id + Synch(static_cast<std::uint32_t>(body.size())) + Be(flags, 2) + body;
}

// The 10-byte tag header is "ID3", the major version, revision 0, the flags byte and the synchsafe
// size of frames plus padding, which leaves out the header itself. No footer is ever added here:
// the footer cases set flag 0x10 and, where they need one, append its bytes themselves.
Bytes Tag(int major, unsigned flags, const Bytes& frames, std::size_t padding = 0)
{
    const Bytes body = frames + Bytes(padding, '\0');
    return Bytes("ID3") + static_cast<char>(major) + '\0' + static_cast<char>(flags) +
           Synch(static_cast<std::uint32_t>(body.size())) + body;
}

// Text contents: encoding byte, then the text.
Bytes T(int encoding, const Bytes& text) { return Bytes(1, static_cast<char>(encoding)) + text; }
// Writes one 16-bit unit per char16_t, low byte first, after the FF FE mark unless bom is false. A
// character above U+FFFF already sits in the string as two surrogate units, so it comes out as
// four bytes.
Bytes Utf16Le(const std::u16string& s, bool bom = true)
{
    Bytes b = bom ? Bytes("\xFF\xFE") : Bytes();
    for (char16_t c : s) {
        b.push_back(static_cast<char>(c & 0xFF));
        b.push_back(static_cast<char>(c >> 8));
    }
    return b;
}
// The big-endian twin of Utf16Le, with the default mark reversed: it writes no FE FF mark unless
// one is asked for.
Bytes Utf16Be(const std::u16string& s, bool bom = false)
{
    Bytes b = bom ? Bytes("\xFE\xFF") : Bytes();
    for (char16_t c : s) {
        b.push_back(static_cast<char>(c >> 8));
        b.push_back(static_cast<char>(c & 0xFF));
    }
    return b;
}
// The explicit lengths are required: a std::string built from "\0\0" or "\0" with no length would
// be empty.
const Bytes kNul16("\0\0", 2);
const Bytes kNul("\0", 1);

// A COMM body: the encoding byte, a three-byte language, the description, its terminator, then the
// text. The terminator is one NUL for encodings 0 and 3 and two NULs for any other value, so a
// UTF-16 description ends on a 16-bit zero.
Bytes Comm(int encoding, const Bytes& description, const Bytes& text, const Bytes& lang = "eng")
{
    const Bytes sep = encoding == 0 || encoding == 3 ? kNul : kNul16;
    return T(encoding, lang + description + sep + text);
}

// Builds the 128-byte ID3v1 record: "TAG", title, artist and album of 30 bytes each, a 4-byte
// year, a 30-byte comment and the genre byte. Each field is cut or NUL-padded to its width. Given
// a track, byte 125 becomes NUL and byte 126 the track number, leaving the comment 28 bytes. A
// track of 0 leaves byte 126 zero, which readers take as no track.
Bytes Id3v1(const Bytes& title, const Bytes& artist, const Bytes& album, const Bytes& year, const Bytes& comment,
            int genre, int track = -1)
{
    Bytes b = "TAG";
    const auto field = [&](const Bytes& s, std::size_t n) {
        Bytes f = s.substr(0, n);
        f.resize(n, '\0');
        b += f;
    };
    field(title, 30);
    field(artist, 30);
    field(album, 30);
    field(year, 4);
    field(comment, 30);
    if (track >= 0) {
        b[125] = '\0';
        b[126] = static_cast<char>(track);
    }
    b.push_back(static_cast<char>(genre));
    return b;
}

// Puts a zero byte after each FF that is followed by 00, by a byte whose top three bits are set,
// or by nothing. Example: FF E0 becomes FF 00 E0, and a trailing FF becomes FF 00.
Bytes Unsynchronised(const Bytes& in)
{
    Bytes out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        out.push_back(in[i]);
        const bool next = i + 1 < in.size();
        if (in[i] == '\xFF' && (!next || in[i + 1] == '\0' || (in[i + 1] & 0xE0) == 0xE0))
            out.push_back('\0');
    }
    return out;
}

// zlib's compress gives a zlib stream, header included. The buffer is sized by compressBound and
// then cut to the length compress reports.
Bytes Deflated(const Bytes& in)
{
    uLongf n = compressBound(static_cast<uLong>(in.size()));
    Bytes out(n, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(in.data()),
             static_cast<uLong>(in.size()));
    out.resize(n);
    return out;
}

// Something that stands for the audio after the tag.
const Bytes kAudio = [] {
    // 300 bytes that sit between the ID3v2 tag and any ID3v1 record. This keeps the ID3v1 record
    // at the very end of the file, where readers look for it.
    Bytes b;
    for (int i = 0; i < 300; ++i)
        b.push_back(static_cast<char>(i * 7 + 3));
    return b;
}();

// The name is the key into Expectations. The locale is the one in force while the case is read,
// which decides how legacy 8-bit text is turned into UTF-8.
struct Case {
    const char* name;
    Bytes file;
    const char* locale = "en_US.UTF-8";
};

std::vector<Case> Cases()
{
    std::vector<Case> c;
    // Each file is the tag, then kAudio, then the ID3v1 record if one is given. Passing an empty
    // tag gives a file with ID3v1 only.
    const auto add = [&](const char* name, const Bytes& tag, const Bytes& v1 = Bytes(),
                         const char* locale = "en_US.UTF-8") { c.push_back({name, tag + kAudio + v1, locale}); };
    // Genre 8 in this record is why every case that falls back to ID3v1 expects "Jazz" and index
    // 8.
    const Bytes v1 = Id3v1("V1 title", "V1 artist", "V1 album", "1987", "V1 comment", 8);
    // Holds a character above U+FFFF, so each UTF-16 form of this string carries a surrogate pair.
    const std::u16string uni = u"T\u00EDtulo \u65E5\u672C \U0001F3B5";

    // Versions and encodings.
    add("2.3 latin1", Tag(3, 0, F23("TIT2", T(0, "Title")) + F23("TPE1", T(0, "Artist")) +
                                    F23("TALB", T(0, "Album")) + F23("TYER", T(0, "2001")) +
                                    F23("TCON", T(0, "(17)")) + F23("COMM", Comm(0, "", "Comment")), 64));
    // The album holds two values, the second without its own BOM. The table expects them joined by
    // one space, as "A B".
    add("2.3 utf16 bom", Tag(3, 0, F23("TIT2", T(1, Utf16Le(uni))) + F23("TPE1", T(1, Utf16Be(uni, true))) +
                                       F23("TALB", T(1, Utf16Le(u"A") + kNul16 + Utf16Le(u"B", false))) +
                                       F23("COMM", Comm(1, Utf16Le(u""), Utf16Le(u"Text")))));
    // The title uses encoding 2 (UTF-16BE without a BOM) and the artist encoding 3 (UTF-8). Only
    // "1999" of the full TDRC date is expected as the year.
    add("2.4 utf16be utf8", Tag(4, 0, F24("TIT2", T(2, Utf16Be(uni))) + F24("TPE1", T(3, "Art\xC3\xAD" "st")) +
                                          F24("TDRC", T(3, "1999-05-01")) + F24("TCON", T(3, "Rock")),
                                    20));
    // Encoding byte 4 is beyond the four that ID3v2.4 defines; the table still expects the
    // little-endian text.
    add("2.4 utf16le", Tag(4, 0, F24("TIT2", T(4, Utf16Le(u"LE text", false)))));
    // Version 2.2 uses three-letter ids and 3-byte sizes with no flags. "(8)Jazz" is expected as
    // genre "Jazz" with index 8.
    add("2.2", Tag(2, 0, F22("TT2", T(0, "Title 22")) + F22("TP1", T(1, Utf16Le(u"Artist 22"))) +
                             F22("TAL", T(0, "Album 22")) + F22("TYE", T(0, "1977")) + F22("TCO", T(0, "(8)Jazz")) +
                             F22("COM", Comm(0, "", "Comment 22")), 30));
    // The obsolete TDA frame comes first; the year is expected from TRD, and the title after both
    // is still read.
    add("2.2 TRD and obsolete", Tag(2, 0, F22("TDA", T(0, "0101")) + F22("TRD", T(0, "1966")) +
                                              F22("TT2", T(0, "After"))));
    // A 2.3 tag whose ids are 2.2 names padded with a NUL to four bytes. Each size counts the
    // encoding byte plus the text: 6 for "iTune" and 3 for "Ar".
    add("2.3 itunes 2.2 names", Tag(3, 0, Bytes("TT2\0", 4) + Be(6, 4) + Be(0, 2) + T(0, "iTune") +
                                              Bytes("TP1\0", 4) + Be(3, 4) + Be(0, 2) + T(0, "Ar")));
    // TDAT and TIME come before TYER, and the year is still expected from TYER.
    add("2.3 obsolete frames kept", Tag(3, 0, F23("TDAT", T(0, "0101")) + F23("TIME", T(0, "1200")) +
                                                  F23("TYER", T(0, "1990")) + F23("TIT2", T(0, "x"))));
    // The table expects the year from TRDC, not from the TYER frame before it.
    add("2.4 TRDC and TYER", Tag(4, 0, F24("TYER", T(0, "1911")) + F24("TRDC", T(0, "1922"))));
    // A major version of 0 is not read as ID3v2, so every field is expected from the ID3v1 record.
    add("version 0", Tag(0, 0, F22("TT2", T(0, "zero"))), v1);
    add("version 5", Tag(5, 0, F24("TIT2", T(0, "five"))));

    // Multiple values, trailing NULs, the BOM of later values.
    add("values", Tag(4, 0, F24("TIT2", T(3, "One" + kNul + "Two" + kNul + kNul + "Three" + kNul + kNul)) +
                                F24("TPE1", T(1, Utf16Be(u"A", true) + kNul16 + Utf16Be(u"B") + kNul16 +
                                                     Utf16Le(u"C") + kNul16 + kNul16)) +
                                F24("TALB", T(0, kNul + "lead"))));
    // The first UTF-16 value has no BOM, and only the second value, "y", is expected.
    add("utf16 no bom first", Tag(3, 0, F23("TIT2", T(1, Utf16Le(u"x", false) + kNul16 + Utf16Le(u"y")))));
    // A stray byte after an even-length UTF-16 text is dropped. The artist is UTF-16BE "A"
    // followed by one extra NUL byte.
    add("utf16 odd length", Tag(3, 0, F23("TIT2", T(1, Utf16Le(u"odd") + "Z")) + F23("TPE1", T(2, B("\0A\0")))));
    // A field whose value holds a lone surrogate is expected empty as a whole: the title, and the
    // artist even though its first value is "ok". The year still keeps its leading digits, and a
    // proper surrogate pair (the album) is kept.
    add("lone surrogates", Tag(4, 0, F24("TIT2", T(2, Utf16Be(u"a\xD800" "b"))) +
                                         F24("TPE1", T(1, Utf16Le(u"ok") + kNul16 + Utf16Le(u"\xDC00"))) +
                                         F24("TDRC", T(2, Utf16Be(u"2003\xD800"))) +
                                         F24("TALB", T(2, Utf16Be(u"\U0001F3B5\U0001F3B5")))));
    // An overlong form, an encoded surrogate and a code point above U+10FFFF each make their field
    // unreadable. With nothing usable left in ID3v2, every field is expected from ID3v1.
    add("bad utf8", Tag(4, 0, F24("TIT2", T(3, "ab\xC0\xAF")) + F24("TPE1", T(3, "\xED\xA0\x80")) +
                                  F24("TALB", T(3, "x\xF4\x90\x80\x80"))), v1);
    // Encoding bytes 5, 0x80, 0xFF and 9 are all outside the standard; the table holds what each
    // is expected to give, and for 0x80 that is nothing.
    add("garbage encodings", Tag(4, 0, F24("TIT2", T(5, B("\0A\0B"))) + F24("TPE1", T(0x80, B("\0C"))) +
                                           F24("TALB", T(0xFF, B("D\0"))) + F24("TCON", T(9, B("\0\x31\0\x37")))));

    // Genres.
    add("genre 2.3 forms", Tag(3, 0, F23("TCON", T(0, "(17)Rock"))));
    // A name after a number in parentheses is kept as a second genre, so the text is "Rock Pop"
    // and no single index applies (255).
    add("genre text after number", Tag(3, 0, F23("TCON", T(0, "(17)Pop"))));
    // In 2.4, a bare number among the values is looked up in the list, while names are taken as
    // they stand.
    add("genre numbers", Tag(4, 0, F24("TCON", T(0, "17" + kNul + "Rock" + kNul + "200" + kNul + "Jazz" + kNul + "8"))));
    // Parentheses without a number, a lone "(", a leading blank or plus sign, an out-of-range
    // number and several codes together; the expected text shows which of them become list names.
    add("genre odd forms", Tag(3, 0, F23("TCON", T(0, "(abc)x" + kNul + "()y" + kNul + "(" + kNul + " 12" + kNul +
                                                          "+3" + kNul + "99999999999" + kNul + "(4)(5)"))));
    // "RX" and "CR" in parentheses come out as words rather than list names, and "(300)" lies past
    // the list.
    add("genre several codes", Tag(3, 0, F23("TCON", T(0, "(4)(5)" + kNul + "(RX)(CR)" + kNul + "(17)(17)Rock" + kNul +
                                                             "(300)" + kNul + "(Remix)"))));
    // 2.4 does not define the parenthesised form, yet "(9)" is still expected as genre 9.
    add("genre 2.4 parens", Tag(4, 0, F24("TCON", T(3, "(9)"))));
    // A number past the list gives no ID3v2 genre, so the genre comes from ID3v1.
    add("genre number only past list", Tag(4, 0, F24("TCON", T(0, "250"))), v1);

    // Years.
    add("year forms", Tag(3, 0, F23("TYER", T(0, " 12x"))), v1);
    // The year is expected empty, not taken from ID3v1, even though the other fields come from
    // there.
    add("year negative", Tag(4, 0, F24("TDRC", T(0, "-5"))), v1);
    // Only the first of two year values, "19", is expected.
    add("year split", Tag(4, 0, F24("TDRC", T(0, "19" + kNul + "99"))));
    // A year of "0000" gives way to ID3v1's 1987.
    add("year zero", Tag(4, 0, F24("TDRC", T(0, "0000"))), v1);

    // Comments.
    add("comments choice", Tag(3, 0, F23("COMM", Comm(0, "desc", "With description")) +
                                         F23("COMM", Comm(0, "", "Plain")) + F23("COMM", Comm(0, "", "Second"))));
    // When every comment has a description, the first one, "First", is expected.
    add("comments described only", Tag(3, 0, F23("COMM", Comm(0, "d1", "First")) + F23("COMM", Comm(0, "d2", "Next"))));
    // A COMM body holding only its language, and below one with no terminator after the
    // description. In both cases the table expects no comment, even though a plain comment
    // follows.
    add("comment short", Tag(3, 0, F23("COMM", T(0, "eng")) + F23("COMM", Comm(0, "", "Later"))));
    add("comment no text", Tag(3, 0, F23("COMM", T(0, "engdesc")) + F23("COMM", Comm(0, "", "Later"))));
    // The table expects no comment at all here: not from the first frame, whose text lacks a BOM,
    // and not from the second, whose description is "d".
    add("comment utf16 without bom", Tag(3, 0, F23("COMM", Comm(1, Utf16Le(u""), Utf16Le(u"t", false))) +
                                                   F23("COMM", Comm(1, Utf16Le(u"d"), Utf16Le(u"u")))));
    // Only the text before a NUL is expected. A byte after the NUL that is not valid UTF-8 empties
    // the comment (next case).
    add("comment trailing nul", Tag(4, 0, F24("COMM", Comm(3, "", "text" + kNul + "more"))));
    add("comment bad utf8 after nul", Tag(4, 0, F24("COMM", Comm(3, "", "text" + kNul + "\xFF"))));

    // Tag structure.
    add("unsynchronised 2.3", Tag(3, 0x80, Unsynchronised(F23("TIT2", T(1, Utf16Le(u"\u00FF\u00E0 \u00FF"))) +
                                                          F23("TPE1", T(0, "\xFF\xE0 x")))));
    // The tag flag 0x80 and the frame flag 0x02 are both set, so only the frame's body is
    // unsynchronised; the plain frame after it must still be read.
    add("unsynchronised 2.4 tag", Tag(4, 0x80, F24("TIT2", Unsynchronised(T(1, Utf16Le(u"\u00FF\u00E0"))), 0x02) +
                                                   F24("TPE1", T(0, "plain"))));
    // The frame alone is marked unsynchronised and the tag flag is clear; the FF FF pair in the
    // body is undone inside that frame.
    add("unsynchronised 2.4 frame", Tag(4, 0, F24("TIT2", Unsynchronised(T(0, "\xFF\xE0\xFF")), 0x02) +
                                                  F24("TPE1", T(0, "next"))));
    // The 2.4 extended header's size of 6 counts its own bytes: the 4 size bytes, one byte giving
    // the number of flag bytes (1), and that one flag byte (0).
    add("extended header 2.4", Tag(4, 0x40, Synch(6) + Bytes("\x01\x00", 2) + F24("TIT2", T(0, "ext"))));
    // The 2.3 extended header's size of 6 leaves out its own four size bytes and covers the two
    // flag bytes and the four bytes of padding size that follow.
    add("extended header 2.3", Tag(3, 0x40, Be(6, 4) + Bytes(6, '\0') + F23("TIT2", T(0, "ext3"))));
    // The extended header claims more bytes than the tag holds, so no frame is expected.
    add("extended header too big", Tag(4, 0x40, Synch(500) + F24("TIT2", T(0, "ext"))));
    // The footer flag is set but no footer follows, and the last frame is still expected.
    add("footer", Tag(4, 0x10, F24("TIT2", T(0, "foot")) + F24("TPE1", T(0, "last frame"))));
    // A real 2.4 footer, "3DI" with the header's version, flags and size, is appended outside the
    // size that Tag wrote. The genre frame just before it must still be read.
    add("footer small last frame", Tag(4, 0x10, F24("TIT2", T(0, "foot")) + F24("TCON", T(0, "(8)"))) + "3DI\x04\0\x10" +
                                       Synch(static_cast<std::uint32_t>(F24("TIT2", T(0, "foot")).size() + F24("TCON", T(0, "(8)")).size())));
    // Reading stops at the first zero byte where a frame id should start, so the artist behind the
    // padding is not expected.
    add("padding then frame", Tag(4, 0, F24("TIT2", T(0, "a")) + Bytes(4, '\0') + F24("TPE1", T(0, "hidden"))));
    {
        // 2.4 frames with plain (non-synchsafe) sizes, as iTunes writes them.
        const Bytes big(200, 'x');
        // The title's size 201 is written plainly; its last byte 0xC9 has the top bit set, so it
        // cannot be synchsafe. The whole title and the next frame are expected.
        add("2.4 plain sizes", Tag(4, 0, Bytes("TIT2") + Be(201, 4) + Be(0, 2) + T(0, big) +
                                             Bytes("TPE1") + Be(3, 4) + Be(0, 2) + T(0, "Ar")));
        // Read as synchsafe, 00 00 01 00 would be 128 bytes and end inside the title. The table
        // expects all 255 letters and the next frame, so the plain reading of 256 has to be
        // chosen.
        add("2.4 plain size that reads as synchsafe",
            Tag(4, 0, Bytes("TIT2") + Be(256, 4) + Be(0, 2) + T(0, Bytes(255, 'z')) + F24("TPE1", T(0, "Next"))));
        // The plain size 0x81 covers the encoding byte plus 0x80 letters. Its last byte is at
        // least 0x80, which rules out a synchsafe reading.
        add("2.4 synchsafe size byte >= 0x80", Tag(4, 0, Bytes("TIT2") + Be(0x81, 4) + Be(0, 2) + T(0, Bytes(0x80, 'y')) +
                                                             F24("TPE1", T(0, "after"))));
    }
    // A 9000-byte PRIV frame and 3000 bytes of padding around the text frames; the frames after
    // PRIV must still be reached.
    add("text after a large frame", Tag(3, 0, F23("TIT2", T(0, "Before")) + F23("PRIV", Bytes(9000, '\x11')) +
                                                  F23("TPE1", T(0, "After")) + F23("COMM", Comm(0, "", "c")), 3000));
    // With flag 0x01, four synchsafe bytes giving the data length come before the body. Here it is
    // 6, the length of the encoding byte plus "dli t".
    add("data length indicator", Tag(4, 0, F24("TIT2", Synch(6) + T(0, "dli t"), 0x01) + F24("TPE1", T(0, "n"))));
    // The data length of 40 is longer than the three letters. The table's expected title holds
    // more than the frame's own text.
    add("data length indicator long", Tag(4, 0, F24("TIT2", Synch(40) + T(0, "abc"), 0x01) + F24("TPE1", T(0, "n"))));
    // Synch(12) is the inflated size: one encoding byte plus the eleven letters of "zlib title!".
    add("compressed 2.4", Tag(4, 0, F24("TIT2", Synch(12) + Deflated(T(0, "zlib title!")), 0x09) +
                                        F24("TPE1", T(0, "after"))));
    // In 2.3, a compressed body starts with its inflated size as a plain 4-byte number: 13, for
    // the encoding byte plus twelve letters.
    add("compressed 2.3", Tag(3, 0, F23("TIT2", Be(13, 4) + Deflated(T(0, "zlib title 3")), 0x0080) +
                                        F23("TPE1", T(0, "after"))));
    // A body that does not inflate leaves the title empty, while the following frame is still
    // read.
    add("compressed broken", Tag(4, 0, F24("TIT2", Synch(12) + "not zlib at all", 0x09) + F24("TPE1", T(0, "x"))));
    // Frames flagged 0x04 are encrypted. The table expects every field from ID3v1, including the
    // title and comment that have unencrypted copies later in the tag.
    add("encrypted", Tag(4, 0, F24("TIT2", T(0, "secret"), 0x04) + F24("TIT2", T(0, "second")) +
                                   F24("COMM", Comm(0, "", "enc"), 0x04) + F24("COMM", Comm(0, "d", "desc c"))),
        v1);
    // The year comes from the second, unencrypted TYER (1960); every other field comes from ID3v1.
    add("encrypted 2.3 year", Tag(3, 0, F23("TYER", T(0, "1950"), 0x0040) + F23("TYER", T(0, "1960"))), v1);

    // Broken tags.
    add("truncated", Tag(3, 0, F23("TIT2", T(0, "Title")) + F23("TPE1", T(0, "Artist"))).substr(0, 30));
    // The artist frame claims 900 bytes, more than the tag holds. The title before it is kept, and
    // the rest is expected from ID3v1.
    add("frame larger than tag", Tag(3, 0, F23("TIT2", T(0, "ok")) + Bytes("TPE1") + Be(900, 4) + Be(0, 2) + T(0, "x")),
        v1);
    // A size only a few bytes past the tag's end still yields the artist.
    add("frame slightly larger", Tag(3, 0, F23("TIT2", T(0, "ok")) + Bytes("TPE1") + Be(12, 4) + Be(0, 2) + T(0, "Ar")));
    // A frame of size zero ends the reading. The album after it is lost, and title and album come
    // from ID3v1.
    add("zero size frame", Tag(3, 0, F23("TPE1", T(0, "first")) + F23("TIT2", "") + F23("TALB", T(0, "lost"))), v1);
    // A lowercase id ends the reading, so the album after it is not expected.
    add("invalid frame id", Tag(3, 0, F23("TPE1", T(0, "first")) + F23("tit2", T(0, "x")) + F23("TALB", T(0, "lost"))));
    // Header byte 9, the last size byte, becomes 0x80, which a synchsafe size cannot hold. The
    // whole tag is skipped for ID3v1.
    add("size byte 0x80", Tag(3, 0, F23("TIT2", T(0, "never"))).replace(9, 1, "\x80"), v1);
    // A tag size of zero leaves no frames, and everything comes from ID3v1.
    add("size zero", Bytes("ID3\x03\0\0\0\0\0\0", 10) + F23("TIT2", T(0, "never")), v1);
    // The tag claims 100000 bytes of padding but the file ends at byte 40. The title inside what
    // is there is still expected.
    add("tag past end of file", Tag(3, 0, F23("TIT2", T(0, "short")), 100000).substr(0, 40));
    // The ID3v1 record is cut to 60 bytes, so no "TAG" sits 128 bytes from the end and only the
    // ID3v2 title is read.
    add("small file with both tags", Tag(3, 0, F23("TIT2", T(0, "s"))) + Id3v1("v1 in a small file", "", "", "", "", 1).substr(0, 60));
    add("utf16be comment", Tag(4, 0, F24("COMM", Comm(2, Utf16Be(u"") , Utf16Be(u"BE comment")))));
    // Flags 0x0B: the body is deflated, then unsynchronised, and carries its inflated length of
    // 12.
    add("compressed and unsynchronised", Tag(4, 0, F24("TIT2", Synch(12) + Unsynchronised(Deflated(T(0, "zlib \xFF\xE0 t"))), 0x0B) +
                                                       F24("TPE1", T(0, "after"))));
    // The header's synchsafe size bytes 00 00 01 00 claim 128 bytes, yet the file holds no frames.
    add("header only", Bytes("ID3\x03\0\0\0\0\x01\0", 10));
    // A tag of 5 bytes holds only an id and one NUL, too short for a frame header.
    add("tiny tag", Bytes("ID3\x03\0\0\0\0\0\x05", 10) + B("TIT2\0"));

    // ID3v1.
    add("v1 only", Bytes(), v1);
    // The comment is exactly the 28 bytes that fit beside track 5. Genre 200 lies past the list,
    // so the expected genre is empty with index 255.
    add("v1 track", Bytes(), Id3v1("T", "A", "B", "2000", "Twenty-eight chars comment!!", 200, 5));
    // ID3v1 bytes are read through the locale's code page, so the artist's bytes, already UTF-8,
    // come back converted a second time. The year " 77 " loses its blanks.
    add("v1 latin1 comment", Bytes(), Id3v1("Caf\xE9", "\xC3\xA9t\xE9", "B", " 77 ", "Caf\xE9 comment", 13));
    // A v2 artist of blanks only counts as missing, so the artist and the fields v2 lacks come
    // from ID3v1.
    add("v1 under v2", Tag(4, 0, F24("TIT2", T(0, "From v2")) + F24("TPE1", T(0, "  "))), v1);
    // Only the leading digits "19" of "19x9" are kept, and genre 255 gives no name.
    add("v1 year junk", Bytes(), Id3v1("T", "", "", "19x9", "", 255));
    // Legacy code page bytes.
    const Bytes sjis = "\x93\xFA\x96\x7B\x82\xCC\x89\xCC";  // 日本の歌
    // Under the Japanese locale, the same legacy bytes in ID3v1 fields, and in ID3v2 text of
    // encoding 0 below, are expected as the table's UTF-8.
    add("sjis v1", Bytes(), Id3v1(sjis, "Singer", "Disc", "1999", sjis, 13), "ja_JP.UTF-8");
    add("sjis v1 track", Bytes(), Id3v1(sjis, "", "", "", sjis, 13, 3), "ja_JP.UTF-8");
    add("sjis v2", Tag(3, 0, F23("TIT2", T(0, sjis)) + F23("COMM", Comm(0, "", sjis))), Bytes(), "ja_JP.UTF-8");
    // The number gives "Pop" and the legacy bytes after it follow as a second genre, so no single
    // index applies.
    add("sjis v2 genre", Tag(3, 0, F23("TCON", T(0, "(13)" + sjis))), Bytes(), "ja_JP.UTF-8");
    // The same encoding-0 text under the US locale is expected as Latin-1.
    add("latin1 v2", Tag(3, 0, F23("TIT2", T(0, "Caf\xE9"))), Bytes(), "en_US.UTF-8");
    return c;
}


// What the reader gives for each case: TagLib 1.13's reading, except where TagLib 1.13 loses
// data (kBeyondTagLib113 below).
struct Expected {
    // The fields ReadTags gives, compared one by one.
    std::string title, artist, album, year, comment, genre;
    // 255 wherever the expected genre is not a single list entry.
    int genreIndex;
    bool found;
};

// Built once on first use and shared by every test that reads it.
const std::map<std::string, Expected>& Expectations()
{
    static const std::map<std::string, Expected> table{
        {"2.3 latin1", {"Title", "Artist", "Album", "2001", "Comment", "Rock", 17, true}},
        {"2.3 utf16 bom", {"T\303\255tulo \346\227\245\346\234\254 \360\237\216\265", "T\303\255tulo \346\227\245\346\234\254 \360\237\216\265", "A B", "", "Text", "", 255, true}},
        {"2.4 utf16be utf8", {"T\303\255tulo \346\227\245\346\234\254 \360\237\216\265", "Art\303\255st", "", "1999", "", "Rock", 17, true}},
        {"2.4 utf16le", {"LE text", "", "", "", "", "", 255, true}},
        {"2.2", {"Title 22", "Artist 22", "Album 22", "1977", "Comment 22", "Jazz", 8, true}},
        {"2.2 TRD and obsolete", {"After", "", "", "1966", "", "", 255, true}},
        {"2.3 itunes 2.2 names", {"iTune", "Ar", "", "", "", "", 255, true}},
        {"2.3 obsolete frames kept", {"x", "", "", "1990", "", "", 255, true}},
        {"2.4 TRDC and TYER", {"", "", "", "1922", "", "", 255, true}},
        {"version 0", {"V1 title", "V1 artist", "V1 album", "1987", "V1 comment", "Jazz", 8, true}},
        {"version 5", {"five", "", "", "", "", "", 255, true}},
        {"values", {"One Two Three", "A B C", "lead", "", "", "", 255, true}},
        {"utf16 no bom first", {"y", "", "", "", "", "", 255, true}},
        {"utf16 odd length", {"odd", "A", "", "", "", "", 255, true}},
        {"lone surrogates", {"", "", "\360\237\216\265\360\237\216\265", "2003", "", "", 255, true}},
        {"bad utf8", {"V1 title", "V1 artist", "V1 album", "1987", "V1 comment", "Jazz", 8, true}},
        {"garbage encodings", {"\344\204\200", "", "\344\220\200", "", "", "\343\204\200", 255, true}},
        {"genre 2.3 forms", {"", "", "", "", "", "Rock", 17, true}},
        {"genre text after number", {"", "", "", "", "", "Rock Pop", 255, true}},
        {"genre numbers", {"", "", "", "", "", "Rock  Jazz", 255, true}},
        {"genre odd forms", {"", "", "", "", "", "x y ( Other Dance 99999999999 Disco Funk", 255, true}},
        {"genre several codes", {"", "", "", "", "", "Disco Funk RX CR Rock", 255, true}},
        {"genre 2.4 parens", {"", "", "", "", "", "Metal", 9, true}},
        {"genre number only past list", {"V1 title", "V1 artist", "V1 album", "1987", "V1 comment", "Jazz", 8, true}},
        {"year forms", {"V1 title", "V1 artist", "V1 album", "12", "V1 comment", "Jazz", 8, true}},
        {"year negative", {"V1 title", "V1 artist", "V1 album", "", "V1 comment", "Jazz", 8, true}},
        {"year split", {"", "", "", "19", "", "", 255, true}},
        {"year zero", {"V1 title", "V1 artist", "V1 album", "1987", "V1 comment", "Jazz", 8, true}},
        {"comments choice", {"", "", "", "", "Plain", "", 255, true}},
        {"comments described only", {"", "", "", "", "First", "", 255, true}},
        {"comment short", {"", "", "", "", "", "", 255, true}},
        {"comment no text", {"", "", "", "", "", "", 255, true}},
        {"comment utf16 without bom", {"", "", "", "", "", "", 255, true}},
        {"comment trailing nul", {"", "", "", "", "text", "", 255, true}},
        {"comment bad utf8 after nul", {"", "", "", "", "", "", 255, true}},
        {"unsynchronised 2.3", {"\303\277\303\240 \303\277", "\303\277\303\240 x", "", "", "", "", 255, true}},
        {"unsynchronised 2.4 tag", {"\303\277\303\240", "plain", "", "", "", "", 255, true}},
        {"unsynchronised 2.4 frame", {"\303\277\303\240\303\277", "next", "", "", "", "", 255, true}},
        {"extended header 2.4", {"ext", "", "", "", "", "", 255, true}},
        {"extended header 2.3", {"ext3", "", "", "", "", "", 255, true}},
        {"extended header too big", {"", "", "", "", "", "", 255, true}},
        {"footer small last frame", {"foot", "", "", "", "", "Jazz", 8, true}},
        {"footer", {"foot", "last frame", "", "", "", "", 255, true}},
        {"padding then frame", {"a", "", "", "", "", "", 255, true}},
        {"2.4 plain sizes", {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "Ar", "", "", "", "", 255, true}},
        {"2.4 plain size that reads as synchsafe", {"zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz", "Next", "", "", "", "", 255, true}},
        {"2.4 synchsafe size byte >= 0x80", {"yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy", "after", "", "", "", "", 255, true}},
        {"text after a large frame", {"Before", "After", "", "", "c", "", 255, true}},
        {"data length indicator", {"dli t", "n", "", "", "", "", 255, true}},
        {"data length indicator long", {"abcTPE1 \002 n", "n", "", "", "", "", 255, true}},
        {"compressed 2.4", {"zlib title!", "after", "", "", "", "", 255, true}},
        {"compressed 2.3", {"zlib title 3", "after", "", "", "", "", 255, true}},
        {"compressed broken", {"", "x", "", "", "", "", 255, true}},
        {"encrypted", {"V1 title", "V1 artist", "V1 album", "1987", "V1 comment", "Jazz", 8, true}},
        {"encrypted 2.3 year", {"V1 title", "V1 artist", "V1 album", "1960", "V1 comment", "Jazz", 8, true}},
        {"truncated", {"Title", "", "", "", "", "", 255, true}},
        {"frame larger than tag", {"ok", "V1 artist", "V1 album", "1987", "V1 comment", "Jazz", 8, true}},
        {"frame slightly larger", {"ok", "Ar", "", "", "", "", 255, true}},
        {"zero size frame", {"V1 title", "first", "V1 album", "1987", "V1 comment", "Jazz", 8, true}},
        {"invalid frame id", {"", "first", "", "", "", "", 255, true}},
        {"size byte 0x80", {"V1 title", "V1 artist", "V1 album", "1987", "V1 comment", "Jazz", 8, true}},
        {"size zero", {"V1 title", "V1 artist", "V1 album", "1987", "V1 comment", "Jazz", 8, true}},
        {"tag past end of file", {"short", "", "", "", "", "", 255, true}},
        {"small file with both tags", {"s", "", "", "", "", "", 255, true}},
        {"utf16be comment", {"", "", "", "", "BE comment", "", 255, true}},
        {"compressed and unsynchronised", {"zlib \303\277\303\240 t", "after", "", "", "", "", 255, true}},
        {"header only", {"", "", "", "", "", "", 255, true}},
        {"tiny tag", {"", "", "", "", "", "", 255, true}},
        {"v1 only", {"V1 title", "V1 artist", "V1 album", "1987", "V1 comment", "Jazz", 8, true}},
        {"v1 track", {"T", "A", "B", "2000", "Twenty-eight chars comment!!", "", 255, true}},
        {"v1 latin1 comment", {"Caf\303\251", "\303\203\302\251t\303\251", "B", "77", "Caf\303\251 comment", "Pop", 13, true}},
        {"v1 under v2", {"From v2", "V1 artist", "V1 album", "1987", "V1 comment", "Jazz", 8, true}},
        {"v1 year junk", {"T", "", "", "19", "", "", 255, true}},
        {"sjis v1", {"\346\227\245\346\234\254\343\201\256\346\255\214", "Singer", "Disc", "1999", "\346\227\245\346\234\254\343\201\256\346\255\214", "Pop", 13, true}},
        {"sjis v1 track", {"\346\227\245\346\234\254\343\201\256\346\255\214", "", "", "", "\346\227\245\346\234\254\343\201\256\346\255\214", "Pop", 13, true}},
        {"sjis v2", {"\346\227\245\346\234\254\343\201\256\346\255\214", "", "", "", "\346\227\245\346\234\254\343\201\256\346\255\214", "", 255, true}},
        {"sjis v2 genre", {"", "", "", "", "", "Pop \346\227\245\346\234\254\343\201\256\346\255\214", 255, true}},
        {"latin1 v2", {"Caf\303\251", "", "", "", "", "", 255, true}},
    };
    return table;
}

// The cases where the reader follows ID3v2 and TagLib 1.13 does not:
// - "extended header 2.4": a 2.4 extended header's size counts itself and the frames run to the
//   end of the tag; TagLib 1.13 stops that many bytes early, losing a small last frame (here the
//   title: TagLib gives none).
// - "extended header 2.3": a 2.3 extended header's size leaves out its own four bytes; TagLib
//   1.13 reads it as 2.4 and finds no frame (no title).
// - "footer small last frame": a 2.4 tag's size leaves out the footer; TagLib 1.13 subtracts it
//   again and loses a last frame of ten bytes or less (no genre).
// And one that no case here shows: a compressed frame is inflated 16 KB far, never to the size
// it claims (TagLib inflates it whole: a small file could claim gigabytes).
const std::set<std::string> kBeyondTagLib113{"extended header 2.4", "extended header 2.3", "footer small last frame"};

// A file whose tag takes a road where the reading differs from TagLib 1.13 on purpose.
bool BeyondTagLib113(const Bytes& file)
{
    // Matches the header roads listed above: an extended header (flag 0x40) in 2.3 or 2.4, or a
    // footer (flag 0x10) in 2.4. The comparison tests skip such files instead of recording a known
    // difference.
    if (file.size() < 10 || file.compare(0, 3, "ID3") != 0)
        return false;
    const auto flags = static_cast<unsigned char>(file[5]);
    return ((flags & 0x40) && (file[3] == 3 || file[3] == 4)) || ((flags & 0x10) && file[3] == 4);
}

// Fixed at compile time from the installed TagLib's headers; under any other version the
// comparison tests skip.
constexpr bool kTagLib113 = TAGLIB_MAJOR_VERSION == 1 && TAGLIB_MINOR_VERSION == 13;

// Creates one folder per run under TMPDIR, or /tmp when that is unset or empty, and aborts if it
// cannot. At exit it removes t.mp3 and the folder; rmdir leaves the folder if other files remain,
// so ThreadsReadAlike deletes its own.
std::string Folder()
{
    static const std::string dir = [] {
        const char* base = std::getenv("TMPDIR");
        std::string t = std::string(base && *base ? base : "/tmp") + "/vbmp3-id3-XXXXXX";
        if (!mkdtemp(t.data()))
            std::abort();
        return t;
    }();
    static const bool cleaned = [] {
        std::atexit([] {
            std::remove((dir + "/t.mp3").c_str());
            rmdir(dir.c_str());
        });
        return true;
    }();
    (void)cleaned;
    return dir;
}

// Truncates any earlier content, so each case fully replaces the file that Compare and the tests
// reuse.
void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

// Two lowercase hex digits per byte, for at most `limit` bytes; the 4-byte buffer holds the two
// digits and snprintf's NUL.
std::string Hex(const Bytes& b, std::size_t limit = 96)
{
    std::string s;
    char buf[4];
    for (std::size_t i = 0; i < b.size() && i < limit; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(b[i]));
        s += buf;
    }
    return s;
}

// Strips trailing blanks and NULs, then leading blanks. For "  ab \0" it gives "ab". For a string
// of blanks only, find_first_not_of returns npos, the min turns it into the length, and the result
// is empty.
std::string Trim(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.pop_back();
    return s.substr(std::min(s.size(), s.find_first_not_of(' ')));
}

// The one difference kept on purpose. TagLib reads an ID3v1 comment of 30 bytes (no track number
// after it) as Latin-1, past the string handler, unlike the other fields; so a comment the engine
// wrote in the locale's code page (Shift-JIS, say) came back garbled. We read
// it through the code page like the other fields. True when `ours` and `taglib` are the two
// readings of such a comment.
bool Id3v1CommentDifference(const Bytes& file, const std::string& ours, const std::string& taglib)
{
    // No "TAG" at 128 bytes from the end means no ID3v1 record, so there is no difference to
    // excuse.
    if (file.size() < 128 || file.compare(file.size() - 128, 3, "TAG") != 0)
        return false;
    const std::string_view v1 = std::string_view(file).substr(file.size() - 128);
    // Byte 125 NUL with a nonzero byte 126 marks an ID3v1.1 track number. Such comments are read
    // alike by both, so they get no excuse.
    if (v1[125] == '\0' && v1[126] != '\0')
        return false;
    // The comment starts at offset 97 (3 + 30 + 30 + 30 + 4) and is cut at its first NUL.
    const std::string_view raw = v1.substr(97, 30).substr(0, v1.substr(97, 30).find('\0'));
    std::string latin1;
    // Turns each byte into its Latin-1 code point in UTF-8: bytes below 0x80 stay as they are,
    // higher ones become two bytes. For example 0xE9 gives C3 A9.
    for (char c : raw) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            latin1.push_back(c);
        } else {
            latin1.push_back(static_cast<char>(0xC0 | b >> 6));
            latin1.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    // The second argument tells LegacyText whether the comment fills all 30 bytes. The difference
    // is excused only when both readings match exactly what each side is expected to do.
    return taglib == Trim(latin1) && ours == Trim(vbmp3::LegacyText(raw, raw.size() == 30));
}

// Reads the bytes both ways; empty when they agree, else what differs. `texts` counts the
// non-empty fields TagLib gave (so that agreeing on nothing is seen).
std::string Compare(const Bytes& file, int* texts = nullptr)
{
    // Every call writes the same path, so Compare is meant to run on one thread at a time.
    const std::string path = Folder() + "/t.mp3";
    WriteFile(path, file);
    const vbmp3::TagText ours = vbmp3::ReadTags(path);
    const vbmp3::TagText ref = vbmp3::ReadTagsWithTagLib(path);
    std::string d;
    // Counts every nonempty TagLib field, equal or not, and appends one note per field that
    // differs.
    const auto field = [&](const char* name, const std::string& a, const std::string& b) {
        if (texts && !b.empty())
            ++*texts;
        if (a != b)
            d += std::string(" ") + name + ": ours \"" + a + "\" TagLib \"" + b + "\";";
    };
    field("title", ours.title, ref.title);
    field("artist", ours.artist, ref.artist);
    field("album", ours.album, ref.album);
    field("year", ours.year, ref.year);
    // The comment is compared only when it is not the one known ID3v1 code-page difference.
    if (!Id3v1CommentDifference(file, ours.comment, ref.comment))
        field("comment", ours.comment, ref.comment);
    field("genre", ours.genre, ref.genre);
    if (ours.genreIndex != ref.genreIndex)
        d += " genreIndex: " + std::to_string(ours.genreIndex) + " vs " + std::to_string(ref.genreIndex) + ";";
    if (ours.found != ref.found)
        d += std::string(" found: ") + (ours.found ? "yes" : "no") + " vs " + (ref.found ? "yes" : "no") + ";";
    return d;
}

// Applies one to four random edits. pick(0) returns 0, because a distribution over 0..n-1 cannot
// be formed when n is 0. The loop stops once the bytes are empty.
Bytes Mutated(const Bytes& in, std::mt19937& rng)
{
    Bytes b = in;
    const auto pick = [&](std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    const int edits = 1 + static_cast<int>(pick(4));
    for (int e = 0; e < edits && !b.empty(); ++e) {
        // Most edits land in the tag (the first bytes), where the reader works.
        const std::size_t span = std::min<std::size_t>(b.size(), rng() % 4 == 0 ? b.size() : 64);
        const std::size_t at = pick(span);
        switch (pick(7)) {
        case 0:
            b[at] = static_cast<char>(rng());
            break;
        case 1:
            b[at] = static_cast<char>(b[at] ^ (1 << pick(8)));
            break;
        case 2:
            // Truncates to a random length from zero up to the current size.
            b.resize(pick(b.size() + 1));
            break;
        case 3:
            b.insert(at, Bytes(1 + pick(12), static_cast<char>(rng())));
            break;
        case 4:
            b.erase(at, 1 + pick(12));
            break;
        case 5: {
            const std::size_t from = pick(b.size());
            // Copies up to 40 bytes from elsewhere in the file; substr stops at the end when fewer
            // remain.
            b.insert(at, b.substr(from, 1 + pick(40)));
            break;
        }
        default: {
            // Puts one of a few fixed byte values at `at`.
            static const char kInteresting[] = {0, 1, 3, 4, 0x7F, '\x80', '\xFF', '\xFE', ')', '(', ' ', '1'};
            b[at] = kInteresting[pick(sizeof kInteresting)];
            break;
        }
        }
    }
    return b;
}

} // namespace

TEST(Id3v2Read, ExpectedValuesOnEveryCase)
{
    const auto& table = Expectations();
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        // Each case is read under its own locale, since legacy text depends on it.
        Locale locale(c.locale);
        const auto e = table.find(c.name);
        // Every case must have a row in the table; a missing name stops the test here.
        ASSERT_NE(e, table.end());
        const std::string path = Folder() + "/t.mp3";
        WriteFile(path, c.file);
        const vbmp3::TagText t = vbmp3::ReadTags(path);
        EXPECT_EQ(t.title, e->second.title);
        EXPECT_EQ(t.artist, e->second.artist);
        EXPECT_EQ(t.album, e->second.album);
        EXPECT_EQ(t.year, e->second.year);
        EXPECT_EQ(t.comment, e->second.comment);
        EXPECT_EQ(t.genre, e->second.genre);
        EXPECT_EQ(t.genreIndex, e->second.genreIndex);
        EXPECT_EQ(t.found, e->second.found);
    }
    // With every name found above, equal sizes mean the table holds no row that lacks a case.
    EXPECT_EQ(table.size(), Cases().size());
}

// Where TagLib 1.13 is installed, it reads every case as the table says, but those beyond it.
TEST(Id3v2Read, SameAsTagLib113OnEveryCase)
{
    // The table follows TagLib 1.13, so under other versions the comparison is skipped.
    if (!kTagLib113)
        GTEST_SKIP() << "TagLib " << TAGLIB_MAJOR_VERSION << "." << TAGLIB_MINOR_VERSION;
    int texts = 0;
    for (const Case& c : Cases()) {
        if (kBeyondTagLib113.count(c.name))
            continue;
        SCOPED_TRACE(c.name);
        Locale locale(c.locale);
        const std::string diff = Compare(c.file, &texts);
        EXPECT_EQ(diff, "") << Hex(c.file);
    }
    // Over 150 nonempty TagLib fields across the cases show that the agreement is not just both
    // sides reading nothing.
    EXPECT_GT(texts, 150);
}

// The engine's own genre list names every number as TagLib 1.13 does, and finds the number of
// every name, old spellings and near misses as TagLib does.
TEST(Id3v2Read, GenreListAsTagLib113)
{
    if (!kTagLib113)
        GTEST_SKIP() << "TagLib " << TAGLIB_MAJOR_VERSION << "." << TAGLIB_MINOR_VERSION;
    std::vector<std::string> names{"Jazz+Funk", "Folk/Rock", "Bebob", "Avantgarde", "Dance Hall", "Hardcore",
                                   "BritPop", "Negerpunk", "rock", "ROCK", " Rock", "Rock ", "Folk-Rock",
                                   "Psychadelic", "Trip Hop", "Synth-pop", "Rock 'n' Roll", "", "Other\n"};
    // The range runs one number past each end of the list, where both sides must give an empty
    // name.
    for (int i = -1; i <= 256; ++i) {
        SCOPED_TRACE(i);
        const std::string theirs = TagLib::ID3v1::genre(i).to8Bit(true);
        EXPECT_EQ(vbmp3::GenreNameOf(i), theirs);
        if (!theirs.empty())
            names.push_back(theirs);
    }
    // The 19 fixed spellings plus one name for each number TagLib names; this holds only when
    // TagLib names exactly kGenreCount numbers in the range.
    EXPECT_EQ(names.size(), 19u + vbmp3::kGenreCount);
    for (const std::string& name : names)
        EXPECT_EQ(vbmp3::GenreIndexOf(name), TagLib::ID3v1::genreIndex(TagLib::String(name, TagLib::String::UTF8)))
            << name;
}

TEST(Id3v2Read, SameAsTagLibOnMutatedTags)
{
    if (!kTagLib113)
        GTEST_SKIP() << "TagLib " << TAGLIB_MAJOR_VERSION << "." << TAGLIB_MINOR_VERSION;
    const std::vector<Case> cases = Cases();
    // VBMP3_ID3_SEED and VBMP3_ID3_ROUNDS run a longer search by hand.
    const char* seed = std::getenv("VBMP3_ID3_SEED");
    const char* rounds = std::getenv("VBMP3_ID3_ROUNDS");
    // The default seed is fixed, so a failing mutation can be reproduced from the number printed
    // with it.
    std::mt19937 rng(seed ? static_cast<unsigned>(std::atoi(seed)) : 20261213u);
    const int count = rounds ? std::atoi(rounds) : 4000;
    int failures = 0;
    // Stops after ten failures to keep the output readable.
    for (int i = 0; i < count && failures < 10; ++i) {
        const Case& c = cases[rng() % cases.size()];
        Locale locale(c.locale);
        const Bytes file = Mutated(c.file, rng);
        // Mutations that produce an extended header or footer are skipped, because the readings
        // differ there by design.
        if (BeyondTagLib113(file))
            continue;
        const std::string diff = Compare(file);
        if (!diff.empty()) {
            ++failures;
            ADD_FAILURE() << "mutation " << i << " of " << c.name << ":" << diff << "\n" << Hex(file, 400);
        }
    }
}

TEST(Id3v2Read, SameAsTagLibOnFuzzCorpus)
{
    if (!kTagLib113)
        GTEST_SKIP() << "TagLib " << TAGLIB_MAJOR_VERSION << "." << TAGLIB_MINOR_VERSION;
    DIR* dir = opendir(VBMP3_CORPUS_DIR);
    ASSERT_NE(dir, nullptr);
    int files = 0;
    while (const dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        std::ifstream f(std::string(VBMP3_CORPUS_DIR) + "/" + e->d_name, std::ios::binary);
        std::ostringstream s;
        s << f.rdbuf();
        Bytes media = s.str();
        // A corpus file may carry lyrics after a "\n--lyrics--\n" line; only the bytes before it
        // are compared. Without the marker, find returns npos and the whole file is kept.
        media = media.substr(0, media.find("\n--lyrics--\n"));
        SCOPED_TRACE(e->d_name);
        if (!BeyondTagLib113(media)) {
            EXPECT_EQ(Compare(media), "");
        }
        ++files;
    }
    closedir(dir);
    // Guards against an empty or misplaced corpus folder passing without reading anything.
    EXPECT_GT(files, 10);
}

// Reading from a file in pieces (a large picture before the text) gives what reading the whole
// tag from memory gives.
TEST(Id3v2Read, FramesAfterALargeFrame)
{
    // A 100000-byte APIC body comes before the text frames, so reading the file has to step past
    // it.
    const Bytes picture = T(0, "image/png") + Bytes(1, '\0') + Bytes(1, '\x03') + Bytes(1, '\0') + Bytes(100000, '\x89');
    const Bytes tag = Tag(4, 0, F24("APIC", picture) + F24("TIT2", T(0, "Behind the picture")) +
                                    F24("TPE1", T(3, "Artist")), 2048);
    EXPECT_EQ(Compare(tag + kAudio), "");
    vbmp3::Id3v2Header h;
    // The first 10 bytes hold the header; the memory reader gets everything after them.
    ASSERT_TRUE(vbmp3::ParseId3v2Header(tag.substr(0, 10), h));
    vbmp3::Id3v2Memory memory(std::string_view(tag).substr(10));
    vbmp3::TagFields text;
    vbmp3::ReadId3v2(h, memory, text);
    EXPECT_EQ(text.title, "Behind the picture");
    EXPECT_EQ(text.artist, "Artist");
    const std::string path = Folder() + "/t.mp3";
    WriteFile(path, tag + kAudio);
    EXPECT_EQ(vbmp3::ReadTags(path).title, "Behind the picture");
}

// Several threads reading at once (as the music list does) get what one thread gets.
TEST(Id3v2Read, ThreadsReadAlike)
{
    // The locale is set once before the threads start, and only cases for that locale are used.
    Locale locale("en_US.UTF-8");
    std::vector<std::string> paths;
    std::vector<vbmp3::TagText> expected;
    int n = 0;
    for (const Case& c : Cases()) {
        if (std::string(c.locale) != "en_US.UTF-8")
            continue;
        paths.push_back(Folder() + "/threads" + std::to_string(n++) + ".mp3");
        WriteFile(paths.back(), c.file);
        // What one thread reads first is the reference for every later read.
        expected.push_back(vbmp3::ReadTags(paths.back()));
    }
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 10; ++round) {
                for (std::size_t i = 0; i < paths.size(); ++i) {
                    // Multiplying by 7 and offsetting by the thread number gives each thread a
                    // different order over the same files.
                    const std::size_t k = (i * 7 + static_cast<std::size_t>(t)) % paths.size();
                    const vbmp3::TagText got = vbmp3::ReadTags(paths[k]);
                    const vbmp3::TagText& e = expected[k];
                    if (got.title != e.title || got.artist != e.artist || got.album != e.album || got.year != e.year ||
                        got.comment != e.comment || got.genre != e.genre || got.genreIndex != e.genreIndex ||
                        got.found != e.found)
                        ++mismatches[static_cast<std::size_t>(t)];
                }
            }
        });
    }
    for (auto& th : threads)
        th.join();
    for (int m : mismatches)
        EXPECT_EQ(m, 0);
    for (const auto& p : paths)
        std::remove(p.c_str());
}

// An ID3v1 comment without a track number is read in the locale's code page like the other
// fields (TagLib reads it as Latin-1), so a comment the engine writes reads back as written.
TEST(Id3v2Read, Id3v1CommentInTheLocaleCodePage)
{
    Locale locale("ja_JP.UTF-8");
    const Bytes sjis = "\x93\xFA\x96\x7B\x82\xCC\x89\xCC";  // 日本の歌
    // A few MPEG-1 Layer III frame headers (128 kbit/s, 44.1 kHz) so that TagLib saves the file.
    Bytes audio;
    // Eight frames of 417 bytes, each a 4-byte header followed by zeros.
    for (int i = 0; i < 8; ++i)
        audio += Bytes("\xFF\xFB\x90\x64", 4) + Bytes(413, '\0');
    const std::string path = Folder() + "/t.mp3";
    // Genre 255 and no track number, so the comment fills the whole 30-byte field.
    WriteFile(path, audio + Id3v1("Title", "", "", "", sjis, 255));
    EXPECT_EQ(vbmp3::ReadTags(path).comment, "日本の歌");
    EXPECT_NE(vbmp3::ReadTagsWithTagLib(path).comment, "日本の歌");

    // Round trip: the record made from the read is rewritten with a new comment. The title must
    // survive the write, and the comment must read back as written.
    TagInfo record{};
    vbmp3::FillTagInfo(vbmp3::ReadTags(path), record);
    std::snprintf(record.comment, sizeof record.comment, "%s", "コメント");
    ASSERT_TRUE(vbmp3::WriteTags(path, record));
    EXPECT_EQ(vbmp3::ReadTags(path).comment, "コメント");
    EXPECT_EQ(vbmp3::ReadTags(path).title, "Title");
}

// A changed ID3v1 field is written so that the reader gives back what the user typed, or the
// start of it where 30 bytes cannot hold it all, never cut inside a character: random texts of
// ASCII, Latin-1, C1 controls, kana, han, hangul and symbols under each kind of locale.
TEST(Id3v1Text, WrittenFieldsReadBackAsTyped)
{
    const std::vector<std::string> pieces = {"a", "Z", " ", "~", "\xC3\xA9", "\xC3\x84", "\xC2\x93", "\xC2\xA0",
                                             "\xE2\x82\xAC", "\xE3\x81\x82", "\xEF\xBD\xB1", "\xE6\x97\xA5",
                                             "\xE4\xB8\xAD", "\xED\x95\x9C", "\xCE\xA9", "\xE2\x9C\x93",
                                             "\xF0\x9F\x8E\xB5", "\xC3\x83\xC2\xA9"};
    std::mt19937 random(7);
    for (const char* name : {"ja_JP.UTF-8", "zh_CN.UTF-8", "zh_TW.UTF-8", "ko_KR.UTF-8", "en_US.UTF-8", "ru_RU.UTF-8"}) {
        Locale locale(name);
        for (int i = 0; i < 1500; ++i) {
            std::string typed = "x";
            const int n = static_cast<int>(random() % 14);
            for (int k = 0; k < n; ++k)
                typed += pieces[random() % pieces.size()];
            // Encodes the typed text into at most 30 bytes for the locale. LegacyText is told when
            // all 30 bytes are used, which means no NUL ends the field.
            const std::string bytes = vbmp3::UnmarkedTagBytes(typed, 30);
            ASSERT_LE(bytes.size(), 30u);
            const std::string back = vbmp3::LegacyText(bytes, bytes.size() == 30);
            // What reads back must be a start of what was typed.
            EXPECT_EQ(typed.compare(0, back.size(), back), 0) << name << ": " << typed << " came back as " << back;
            // At most four bytes short of the typed text, or of 31 bytes when the text is longer.
            // For 40 typed bytes, at least 27 must come back.
            EXPECT_GE(back.size() + 4, std::min<std::size_t>(typed.size(), 31)) << name << ": " << typed;
            // Cutting the typed text at the length that came back must not split a UTF-8 sequence.
            EXPECT_EQ(vspl::codec::Utf8PrefixLength(typed, back.size()), back.size()) << "cut inside a character";
        }
    }
}
