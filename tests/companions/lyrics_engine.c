/* A stand-in for the MP3 engine with the lyrics routine only (and init, so a main window can
 * start on it): every line field holds a known text, one with bytes after its first NUL. */
#include "vbmp3.h"

#include <string.h>

#define EXPORT __attribute__((visibility("default")))

static void put(char* field, const char* text, size_t n)
{
    memset(field, 0, 128);
    memcpy(field, text, n);
}

EXPORT int32_t vbmp3_init(void) { return 1; }
EXPORT int32_t vbmp3_getVersion(void) { return 150; }
EXPORT int32_t vbmp3_getLyrics(LyricsLines* l)
{
    l->head = 9;
    put(l->line1, "engine line 1", 13);
    put(l->line2, "engine line 2", 13);
    put(l->line3, "engine line 3\0after the NUL", 27);
    put(l->line4, "engine line 4", 13);
    /* A whole field of text with no NUL at all. */
    memset(l->line5, 'x', 128);
    return 1;
}
