/*
 * Runs one fuzz input through the MP3 engine. The bytes are split at the lyrics marker into a
 * media file and a lyrics file. The media is opened and its tag, MPEG details and lyrics (from the
 * tag, then from the file) are read. Playback then runs through the manual pump for a bounded
 * number of steps. Both files are unlinked when their FuzzInputFile objects go at return, after
 * vbmp3_close.
 */
#include "fuzz_entry.h"

#include "vbmp3.h"
#include "../common/input_file.h"

#include <string>
#include <string_view>

int Vbmp3FuzzOne(const std::uint8_t* data, std::size_t size)
{
    // Runs once per process. Manual pump keeps the device closed, so playback advances only
    // through vbmp3_pump.
    static const bool ready = [] {
        vbmp3_init();
        vbmp3_setManualPump(1);
        return true;
    }();
    (void)ready;
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const std::string_view marker = "\n--lyrics--\n";
    const auto cut = all.find(marker);
    const std::string_view media = all.substr(0, cut);
    // Without the marker, substr(0, npos) makes every byte media and the lyrics file empty;
    // "AB\n--lyrics--\nxy" gives media "AB" and lyrics "xy".
    const std::string_view lyrics = cut == std::string_view::npos ? std::string_view() : all.substr(cut + marker.size());
    const FuzzInputFile mediaFile("vbmp3", ".mp3", media.data(), media.size());
    const FuzzInputFile lyricsFile("vbmp3", ".txt", lyrics.data(), lyrics.size());
    const std::string& mediaPath = mediaFile.path();
    const std::string& lyricsPath = lyricsFile.path();

    TagInfo tag{};
    vbmp3_getFileTagInfo(mediaPath.c_str(), &tag);
    InputInfo info{};
    vbmp3_open(mediaPath.c_str(), &info);
    vbmp3_getTagInfo(&tag);
    MpegInfo mpeg{};
    vbmp3_getMpegInfo(&mpeg);
    LyricsLines lines{};
    char text[256];
    vbmp3_setLyricsFromTag();
    vbmp3_getLyrics(&lines);
    vbmp3_getLyricsText(text, sizeof text);
    vbmp3_setLyricsFile(lyricsPath.c_str());
    vbmp3_getLyrics(&lines);
    vbmp3_getLyricsText(text, sizeof text);
    vbmp3_seek(0);
    vbmp3_play();
    int32_t seconds = 0;
    // Plays to the end, however long the stream claims to be: a bounded number of pumps,
    // with a seek near the end half-way.
    for (int i = 0; i < 40 && vbmp3_getState(&seconds) == 1; ++i) {
        vbmp3_pump(250);
        vbmp3_getLyrics(&lines);
        vbmp3_getNextLyricsMs();
        // On the fifth pump, seek to totalSec - 1; a totalSec of 0 or 1 seeks to 0.
        if (i == 4)
            vbmp3_seek(info.totalSec > 1 ? info.totalSec - 1 : 0);
    }
    vbmp3_stop();
    const int state = vbmp3_getState(&seconds);
    vbmp3_close();
    vbmp3_setLyricsFile("");
    return state;
}
