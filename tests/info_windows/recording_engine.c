/* A recording stand-in for the MP3 engine, for the information windows' tests: it names a short
 * genre list (one name with blanks around it), reports a tag the test sets, and keeps every
 * record vbmp3_setTagInfo is given, byte for byte, with the path and the two values. */
#include "vbmp3.h"

#include <stdio.h>
#include <string.h>

static const char* const genres[] = {"Blues", "Classic Rock", "Country", "Dance", "Disco", "  Funk  "};
enum { kGenres = sizeof genres / sizeof genres[0] };

static char calls[65536];
static TagInfo reported;
static TagInfo written;
static char written_path[4096];
static int32_t written_values[2];
static int written_count;

static void note(const char* fmt, const char* arg)
{
    size_t used = strlen(calls);
    if (used + 4200 >= sizeof calls)
        return;
    snprintf(calls + used, sizeof calls - used, fmt, arg ? arg : "");
}

VBMP3_EXPORT const char* recording_calls(void) { return calls; }
VBMP3_EXPORT void recording_clear(void) { calls[0] = 0; written_count = 0; }
VBMP3_EXPORT void recording_report_tag(const TagInfo* tag) { reported = *tag; }
/* The last record given to vbmp3_setTagInfo; returns how many were given since the last clear. */
VBMP3_EXPORT int recording_written(TagInfo* tag, const char** path, int32_t* v1, int32_t* v2)
{
    *tag = written;
    *path = written_path;
    *v1 = written_values[0];
    *v2 = written_values[1];
    return written_count;
}

int32_t vbmp3_init(void) { return 1; }
int32_t vbmp3_getVersion(void) { return 150; }
int32_t vbmp3_free(void) { return 1; }
int32_t vbmp3_open(const char* path, InputInfo* info)
{
    memset(info->title, 0, sizeof info->title);
    info->totalSec = 187;
    note("open %s\n", path);
    return 1;
}
int32_t vbmp3_close(void) { return 1; }
int32_t vbmp3_setDecodeOption(const DecodeOption* o) { (void)o; return 1; }
int32_t vbmp3_setVbmp3Option(const EngineOption* o) { (void)o; return 1; }
int32_t vbmp3_getTagInfo(TagInfo* t)
{
    *t = reported;
    note("getTagInfo\n", 0);
    return 1;
}
int32_t vbmp3_getMpegInfo(MpegInfo* i) { (void)i; return 1; }
int32_t vbmp3_getFileTagInfo(const char* path, TagInfo* t) { (void)path; (void)t; return 1; }
int32_t vbmp3_setTagInfo(const char* path, const TagInfo* t, int32_t a, int32_t b)
{
    written = *t;
    snprintf(written_path, sizeof written_path, "%s", path);
    written_values[0] = a;
    written_values[1] = b;
    ++written_count;
    note("setTagInfo %s\n", path);
    return 1;
}
int32_t vbmp3_getGenre(TagInfo* t)
{
    char n[16];
    snprintf(n, sizeof n, "%d", (int)t->genreIndex);
    note("getGenre %s\n", n);
    memset(t->genreText, 0, sizeof t->genreText);
    if (t->genreIndex < 0 || t->genreIndex >= kGenres)
        return 0;
    memcpy(t->genreText, genres[t->genreIndex], strlen(genres[t->genreIndex]));
    return 1;
}
int32_t vbmp3_setLyricsFile(const char* path) { (void)path; return 1; }
int32_t vbmp3_getLyrics(LyricsLines* l) { (void)l; return 1; }
int32_t vbmp3_play(void) { return 1; }
int32_t vbmp3_stop(void) { return 1; }
int32_t vbmp3_pause(void) { return 1; }
int32_t vbmp3_restart(void) { return 1; }
int32_t vbmp3_seek(int32_t s) { (void)s; return 1; }
int32_t vbmp3_getState(int32_t* s) { *s = 0; return 0; }
int32_t vbmp3_setManualPump(int32_t m) { (void)m; return 1; }
int32_t vbmp3_pump(int32_t ms) { (void)ms; return 1; }
