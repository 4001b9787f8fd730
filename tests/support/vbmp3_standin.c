/* A stand-in for the MP3 engine library with the same entry points, for the player's tests: it
 * records every call in order and answers as the test asks (VSPL_STANDIN_INIT=0 makes
 * vbmp3_init fail, VSPL_STANDIN_VERSION sets the version, vbmp3_standin_set the state, position
 * and length it reports). It plays nothing. */
#include "vbmp3.h"

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static char calls[65536];
/* What the test makes the engine report. */
static int32_t state_now, seconds_now, total_now = 205;

VBMP3_EXPORT void vbmp3_standin_set(int32_t state, int32_t seconds, int32_t total)
{
    state_now = state;
    seconds_now = seconds;
    total_now = total;
}

static void put_text(char* field, size_t size, const char* text)
{
    memset(field, 0, size);
    memcpy(field, text, strlen(text) < size ? strlen(text) : size);
}

/* The music list reads tags on several threads at once. */
static pthread_mutex_t calls_lock = PTHREAD_MUTEX_INITIALIZER;

static void note(const char* fmt, const char* arg)
{
    pthread_mutex_lock(&calls_lock);
    size_t used = strlen(calls);
    if (used + 300 < sizeof calls)
        snprintf(calls + used, sizeof calls - used, fmt, arg ? arg : "");
    pthread_mutex_unlock(&calls_lock);
}

VBMP3_EXPORT const char* vbmp3_standin_calls(void) { return calls; }
VBMP3_EXPORT void vbmp3_standin_clear(void)
{
    pthread_mutex_lock(&calls_lock);
    calls[0] = 0;
    pthread_mutex_unlock(&calls_lock);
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
    /* A file whose name holds "titled" has a title; every file is total_now seconds long. */
    put_text(info->title, sizeof info->title, strstr(path, "titled") ? "Tagged Title" : "");
    info->totalSec = total_now;
    note("open %s\n", path);
    return 1;
}
int32_t vbmp3_close(void) { note("close\n", 0); state_now = 0; seconds_now = 0; return 1; }
int32_t vbmp3_setDecodeOption(const DecodeOption* o) { (void)o; note("setDecodeOption\n", 0); return 1; }
int32_t vbmp3_setVbmp3Option(const EngineOption* o) { (void)o; note("setVbmp3Option\n", 0); return 1; }
int32_t vbmp3_getTagInfo(TagInfo* t) { (void)t; note("getTagInfo\n", 0); return 1; }
int32_t vbmp3_getMpegInfo(MpegInfo* i) { (void)i; note("getMpegInfo\n", 0); return 1; }
int32_t vbmp3_getFileTagInfo(const char* path, TagInfo* t)
{
    /* "titled" files carry a title and an artist, "artist" files an artist only; others none. */
    put_text(t->title, sizeof t->title, strstr(path, "titled") ? "T" : "");
    put_text(t->artist, sizeof t->artist, strstr(path, "titled") || strstr(path, "artist") ? "A" : "");
    note("getFileTagInfo %s\n", path);
    return 1;
}
int32_t vbmp3_setTagInfo(const char* path, const TagInfo* t, int32_t a, int32_t b)
{
    (void)t; (void)a; (void)b;
    note("setTagInfo %s\n", path);
    return 1;
}
int32_t vbmp3_getGenre(TagInfo* t) { (void)t; note("getGenre\n", 0); return 1; }
int32_t vbmp3_setLyricsFile(const char* path)
{
    note("setLyricsFile %s\n", path);
    lyrics_set = path[0] != 0;
    return 1;
}
#ifndef VSPL_STANDIN_OLD
/* An engine from before tag lyrics lacks these two. A file whose name holds "sung" keeps
 * lyrics in its tag. */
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
int32_t vbmp3_getLyrics(LyricsLines* l) { (void)l; note("getLyrics\n", 0); return 1; }
int32_t vbmp3_play(void) { note("play\n", 0); state_now = 1; return 1; }
int32_t vbmp3_stop(void) { note("stop\n", 0); state_now = 0; return 1; }
int32_t vbmp3_pause(void) { note("pause\n", 0); state_now = 2; return 1; }
int32_t vbmp3_restart(void) { note("restart\n", 0); state_now = 1; return 1; }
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
