// Reading a tag through TagLib's MPEG::File, as the engine once did: the reference our own
// reader is checked against (tests) and measured against (bench). Not part of the library.
#include "tags_taglib.h"

#include "text.h"

#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tfilestream.h>

#include <mutex>
#include <sys/stat.h>

namespace vbmp3 {
namespace {

// A file read for its ID3v1 tag alone (TagLib's MPEG::File would search junk for frames).
class PlainFile final : public TagLib::File {
public:
    explicit PlainFile(TagLib::IOStream* stream) : TagLib::File(stream) {}
    TagLib::Tag* tag() const override { return nullptr; }
    TagLib::AudioProperties* audioProperties() const override { return nullptr; }
    bool save() override { return false; }
};

TagFields FieldsOf(TagLib::Tag& t)
{
    TagFields f;
    f.title = t.title().to8Bit(true);
    f.artist = t.artist().to8Bit(true);
    f.album = t.album().to8Bit(true);
    f.comment = t.comment().to8Bit(true);
    f.genre = t.genre().to8Bit(true);
    f.year = t.year();
    return f;
}

// Blanks and NULs off the end, blanks off the start, as ReadTags trims a field.
std::string Trimmed(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.pop_back();
    return s.substr(std::min(s.find_first_not_of(' '), s.size()));
}

// Legacy bytes (ID3v1 fields, ID3v2 frames marked Latin-1) decoded by the reader's rule
// (LegacyText): UTF-8, the locale's multibyte code page, else Latin-1.
class Id3v1Text final : public TagLib::ID3v1::StringHandler {
public:
    TagLib::String parse(const TagLib::ByteVector& data) const override
    {
        // A field that fills its width, as our own reader takes it.
        const std::string_view bytes(data.data(), data.size());
        return TagLib::String(Trimmed(LegacyText(bytes, bytes.find('\0') == std::string_view::npos)),
                              TagLib::String::UTF8);
    }
    TagLib::ByteVector render(const TagLib::String& s) const override
    {
        const std::string bytes = UnmarkedTagBytes(s.to8Bit(true), 30);
        return TagLib::ByteVector(bytes.data(), static_cast<unsigned int>(bytes.size()));
    }
};

class Latin1Text final : public TagLib::ID3v2::Latin1StringHandler {
public:
    TagLib::String parse(const TagLib::ByteVector& data) const override
    {
        return TagLib::String(LegacyText(std::string_view(data.data(), data.size())), TagLib::String::UTF8);
    }
};

} // namespace

void InstallTagLibTextHandlers()
{
    static Id3v1Text v1;
    static Latin1Text latin1;
    static std::once_flag once;
    std::call_once(once, [] {
        TagLib::ID3v1::Tag::setStringHandler(&v1);
        TagLib::ID3v2::Tag::setLatin1StringHandler(&latin1);
    });
}

TagText ReadTagsWithTagLib(const std::string& path)
{
    TagText out;
    struct stat st{};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return out;
    InstallTagLibTextHandlers();
    TagLib::FileStream stream(path.c_str(), true);
    if (!stream.isOpen())
        return out;
    if (stream.readBlock(3) == TagLib::ByteVector("ID3", 3)) {
        stream.seek(0);
        TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
        TagFields v2, v1;
        if (file.hasID3v2Tag())
            v2 = FieldsOf(*file.ID3v2Tag(false));
        if (file.hasID3v1Tag())
            v1 = FieldsOf(*file.ID3v1Tag(false));
        FillTagText(out, file.hasID3v2Tag() ? &v2 : nullptr, file.hasID3v1Tag() ? &v1 : nullptr);
        return out;
    }
    PlainFile file(&stream);
    const long size = stream.length();
    if (size < 128)
        return out;
    file.seek(size - 128);
    if (file.readBlock(3) != TagLib::ByteVector("TAG", 3))
        return out;
    TagLib::ID3v1::Tag tag(&file, size - 128);
    const TagFields v1 = FieldsOf(tag);
    FillTagText(out, nullptr, &v1);
    return out;
}

} // namespace vbmp3
