/* The one stand-in for the MP3 engine library: the same entry points, named like the real one
 * (libvbmp3.so), for the tests of the player's windows. It plays nothing. It records every call
 * in order and answers as the test configures it:
 *  - VSPL_STANDIN_INIT (environment) is vbmp3_init's result, VSPL_STANDIN_VERSION the version;
 *  - vbmp3_standin_set: the state, position and length it reports;
 *  - vbmp3_standin_report_tag: the record vbmp3_getTagInfo gives (left untouched until set);
 *  - vbmp3_standin_set_lyrics: the lines vbmp3_getLyrics gives (left untouched until set);
 *  - vbmp3_standin_written: the last record vbmp3_setTagInfo was given, byte for byte.
 * A file whose name holds "titled" has a title and an artist, "artist" an artist only, "sung"
 * lyrics in its tag. vbmp3_getGenre names a short genre list (one name with blanks around it).
 * Built with VSPL_STANDIN_OLD it lacks the routines that came later (the tag lyrics), as an older
 * engine. The controls are declared in vbmp3_standin.h. */
#include "vbmp3.h"

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static char calls[65536];
/* What the test makes the engine report. */
static int32_t state_now = VBMP3_STATE_STOPPED, seconds_now, total_now = 205;
static TagInfo reported;
static int tag_reported;
static LyricsLines lyrics_lines;
static int lyrics_lines_set;
/* The last record vbmp3_setTagInfo was given. */
static TagInfo written;
static char written_path[4096];
static int32_t written_values[2];
static int written_count;

static const char* const genres[] = {"Blues", "Classic Rock", "Country", "Dance", "Disco", "  Funk  "};
enum { kGenres = sizeof genres / sizeof genres[0] };

/* The music list reads tags on several threads at once. */
static pthread_mutex_t calls_lock = PTHREAD_MUTEX_INITIALIZER;

static void note(const char* fmt, const char* arg)
{
    pthread_mutex_lock(&calls_lock);
    size_t used = strlen(calls);
    if (used + 4200 < sizeof calls)
        snprintf(calls + used, sizeof calls - used, fmt, arg ? arg : "");
    pthread_mutex_unlock(&calls_lock);
}

static void put_text(char* field, size_t size, const char* text)
{
    memset(field, 0, size);
    memcpy(field, text, strlen(text) < size ? strlen(text) : size);
}

VBMP3_EXPORT const char* vbmp3_standin_calls(void) { return calls; }
VBMP3_EXPORT void vbmp3_standin_clear(void)
{
    pthread_mutex_lock(&calls_lock);
    calls[0] = 0;
    written_count = 0;
    pthread_mutex_unlock(&calls_lock);
}
VBMP3_EXPORT void vbmp3_standin_set(int32_t state, int32_t seconds, int32_t total)
{
    state_now = state;
    seconds_now = seconds;
    total_now = total;
}
VBMP3_EXPORT void vbmp3_standin_report_tag(const TagInfo* tag)
{
    reported = *tag;
    tag_reported = 1;
}
VBMP3_EXPORT void vbmp3_standin_set_lyrics(const LyricsLines* lines)
{
    lyrics_lines = *lines;
    lyrics_lines_set = 1;
}
/* Returns how many records vbmp3_setTagInfo was given since the last clear. */
VBMP3_EXPORT int vbmp3_standin_written(TagInfo* tag, const char** path, int32_t* v1, int32_t* v2)
{
    *tag = written;
    *path = written_path;
    *v1 = written_values[0];
    *v2 = written_values[1];
    return written_count;
}

int32_t vbmp3_init(void)
{
    const char* v = getenv("VSPL_STANDIN_INIT");
    note("init\n", 0);
    return v ? atoi(v) : 1;
}
int32_t vbmp3_getVersion(void)
{
    const char* v = getenv("VSPL_STANDIN_VERSION");
    note("getVersion\n", 0);
    return v ? atoi(v) : 150;
}
int32_t vbmp3_free(void) { note("free\n", 0); return 1; }
/* The open file and whether lyrics are set, for the tag lyrics and the lyrics text. */
static char open_path[4096];
static int lyrics_set;

int32_t vbmp3_open(const char* path, InputInfo* info)
{
    snprintf(open_path, sizeof open_path, "%s", path);
    put_text(info->title, sizeof info->title, strstr(path, "titled") ? "Tagged Title" : "");
    info->totalSec = total_now;
    note("open %s\n", path);
    return 1;
}
int32_t vbmp3_close(void)
{
    note("close\n", 0);
    state_now = VBMP3_STATE_STOPPED;
    seconds_now = 0;
    return 1;
}
int32_t vbmp3_setDecodeOption(const DecodeOption* o) { (void)o; note("setDecodeOption\n", 0); return 1; }
int32_t vbmp3_setVbmp3Option(const EngineOption* o) { (void)o; note("setVbmp3Option\n", 0); return 1; }
int32_t vbmp3_getTagInfo(TagInfo* t)
{
    if (tag_reported)
        *t = reported;
    note("getTagInfo\n", 0);
    return 1;
}
int32_t vbmp3_getMpegInfo(MpegInfo* i) { (void)i; note("getMpegInfo\n", 0); return 1; }
int32_t vbmp3_getFileTagInfo(const char* path, TagInfo* t)
{
    put_text(t->title, sizeof t->title, strstr(path, "titled") ? "T" : "");
    put_text(t->artist, sizeof t->artist, strstr(path, "titled") || strstr(path, "artist") ? "A" : "");
    note("getFileTagInfo %s\n", path);
    return 1;
}
int32_t vbmp3_setTagInfo(const char* path, const TagInfo* t, int32_t a, int32_t b)
{
    pthread_mutex_lock(&calls_lock);
    written = *t;
    snprintf(written_path, sizeof written_path, "%s", path);
    written_values[0] = a;
    written_values[1] = b;
    ++written_count;
    pthread_mutex_unlock(&calls_lock);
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
int32_t vbmp3_setLyricsFile(const char* path)
{
    note("setLyricsFile %s\n", path);
    lyrics_set = path[0] != 0;
    return 1;
}
#ifndef VSPL_STANDIN_OLD
int32_t vbmp3_setLyricsFromTag(void)
{
    note("setLyricsFromTag\n", 0);
    lyrics_set = strstr(open_path, "sung") != NULL;
    return lyrics_set;
}
int32_t vbmp3_getLyricsText(char* text, int32_t size)
{
    const char* all = lyrics_set ? "first line\nsecond line\n" : "";
    if (text && size > 0)
        snprintf(text, (size_t)size, "%s", all);
    return (int32_t)strlen(all);
}
#endif
int32_t vbmp3_getLyrics(LyricsLines* l)
{
    if (lyrics_lines_set)
        *l = lyrics_lines;
    note("getLyrics\n", 0);
    return 1;
}
int32_t vbmp3_play(void) { note("play\n", 0); state_now = VBMP3_STATE_PLAYING; return 1; }
int32_t vbmp3_stop(void) { note("stop\n", 0); state_now = VBMP3_STATE_STOPPED; return 1; }
int32_t vbmp3_pause(void) { note("pause\n", 0); state_now = VBMP3_STATE_PAUSED; return 1; }
int32_t vbmp3_restart(void) { note("restart\n", 0); state_now = VBMP3_STATE_PLAYING; return 1; }
int32_t vbmp3_seek(int32_t s)
{
    char n[16];
    snprintf(n, sizeof n, "%d", (int)s);
    note("seek %s\n", n);
    seconds_now = s;
    return 1;
}
int32_t vbmp3_getState(int32_t* s)
{
    *s = seconds_now;
    note("getState\n", 0);
    return state_now;
}
