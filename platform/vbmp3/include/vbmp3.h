/* libvbmp3: the MP3 engine library. Plain C ABI, one open file per process.
 *
 * The player loads this library by name at run time and looks its routines up by name; the
 * typedefs at the end give the pointer type of each routine. Records are passed by address in
 * the byte layouts below (little-endian, 32-bit fields on 4-byte boundaries); their sizes and
 * offsets are part of the interface.
 *
 * Text fields are N bytes of system text (UTF-8) without a length prefix or a guaranteed NUL.
 * The library fills a text field left-aligned, never cut inside a UTF-8 sequence, with NUL
 * bytes after the text when it is shorter than the field. Text the program stores is blank-
 * padded to the field's width; the library reads a text field up to its first NUL and drops
 * trailing blanks.
 */
#ifndef VBMP3_H
#define VBMP3_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VBMP3_EXPORT __attribute__((visibility("default")))

/* Filled by vbmp3_open. 272 bytes. */
typedef struct InputInfo {
    char title[128];   /* 0: title of the opened stream */
    char text2[128];   /* 128: the file's name, for the curious; the player does not read it */
    int32_t number1;   /* 256: output sampling rate in Hz */
    int32_t number2;   /* 260: output channels */
    int32_t number3;   /* 264: average bit rate in kbit/s */
    int32_t totalSec;  /* 268: length in whole seconds */
} InputInfo;

/* The ID3 tag of an MPEG audio file. 652 bytes. */
typedef struct TagInfo {
    char title[128];      /* 0 */
    char artist[128];     /* 128 */
    char album[128];      /* 256 */
    char year[5];         /* 384 */
    char comment[128];    /* 389 */
    char padding[3];      /* 517: alignment, content not significant */
    int32_t genreIndex;   /* 520 */
    char genreText[128];  /* 524 */
} TagInfo;

/* Frame header and stream facts of the opened stream. 56 bytes. */
typedef struct MpegInfo {
    int32_t version;      /* 0: 1 or 2 (an MPEG 2.5 stream reports 2) */
    int32_t layer;        /* 4: 1, 2 or 3 */
    int32_t crc;          /* 8: nonzero when the frames carry a CRC */
    int32_t extension;    /* 12: the private bit */
    int32_t mode;         /* 16: 0 stereo, 1 joint stereo, 3 dual channel, 2 single channel */
    int32_t copyright;    /* 20: 0 when the stream IS marked copyrighted, 1 when not */
    int32_t original;     /* 24: nonzero for an original */
    int32_t emphasis;     /* 28: 0 none, 1 50/15, 2 reserved, 3 CCITT J.17 */
    int32_t channels;     /* 32 */
    int32_t bitRate;      /* 36: kbit/s, the average for VBR */
    int32_t samplingRate; /* 40: Hz */
    int32_t fileSize;     /* 44: bytes */
    int32_t flames;       /* 48: number of frames */
    int32_t totalSec;     /* 52: play time in whole seconds */
} MpegInfo;

/* Decoding options, taken at the next vbmp3_open. 12 bytes. */
typedef struct DecodeOption {
    int32_t reduction;    /* 0: output rate 1/1 (0), 1/2 (1), 1/4 (2) */
    int32_t convert;      /* 4: 0 stereo, 1 mono */
    int32_t freqLimit;    /* 8: low-pass frequency in Hz */
} DecodeOption;

/* Buffering options, taken at the next vbmp3_open. 16 bytes. */
typedef struct EngineOption {
    int32_t inputBlock;   /* 0: frames decoded per block */
    int32_t outputBlock;  /* 4: output buffering, in blocks */
    int32_t inputSleep;   /* 8: the decoder's wait when its buffer is full, ms */
    int32_t outputSleep;  /* 12: the output's wait, ms */
} EngineOption;

/* The five lyric lines around the present position. 644 bytes.
 * line3 is the current line, line4 and line5 the two before it, line2 and line1 the two after. */
typedef struct LyricsLines {
    int32_t head;         /* 0: number of lines in the lyrics file */
    char line1[128];      /* 4 */
    char line2[128];      /* 132 */
    char line3[128];      /* 260 */
    char line4[128];      /* 388 */
    char line5[128];      /* 516 */
} LyricsLines;

VBMP3_EXPORT int32_t vbmp3_init(void);            /* 0 = failure */
VBMP3_EXPORT int32_t vbmp3_getVersion(void);      /* version x 100 */
VBMP3_EXPORT int32_t vbmp3_free(void);
VBMP3_EXPORT int32_t vbmp3_open(const char* path, InputInfo* info);
VBMP3_EXPORT int32_t vbmp3_close(void);
VBMP3_EXPORT int32_t vbmp3_setDecodeOption(const DecodeOption* option);
VBMP3_EXPORT int32_t vbmp3_setVbmp3Option(const EngineOption* option);
VBMP3_EXPORT int32_t vbmp3_getTagInfo(TagInfo* tag);
VBMP3_EXPORT int32_t vbmp3_getMpegInfo(MpegInfo* info);
/* Fills every field of `tag` (blank for an untagged file); safe to call from several threads at
 * once, each with its own record. */
VBMP3_EXPORT int32_t vbmp3_getFileTagInfo(const char* path, TagInfo* tag);
VBMP3_EXPORT int32_t vbmp3_setTagInfo(const char* path, const TagInfo* tag, int32_t v1, int32_t v2);
VBMP3_EXPORT int32_t vbmp3_getGenre(TagInfo* tag);
VBMP3_EXPORT int32_t vbmp3_setLyricsFile(const char* path);  /* "" for none */
VBMP3_EXPORT int32_t vbmp3_getLyrics(LyricsLines* lines);
/* Newer than the routines above: a caller looks them up and copes without them.
 * vbmp3_setLyricsFromTag takes the lyrics kept in the open file's ID3v2 tag in place of a lyrics
 * file: its synchronised lyrics (SYLT, stamps in milliseconds or MPEG frames) when it has them,
 * else its unsynchronised lyrics (USLT), spread over the track like a lyrics file without
 * stamps. Returns 1 when the tag held lyrics, else 0 with no lyrics set. */
VBMP3_EXPORT int32_t vbmp3_setLyricsFromTag(void);
/* The whole of the present lyrics, one line after another, each ended by "\n", time stamps
 * removed: written into `text` up to size - 1 bytes (never cutting a character) and a NUL.
 * Returns the length in bytes of the whole text, so a caller can ask again with room for it. */
VBMP3_EXPORT int32_t vbmp3_getLyricsText(char* text, int32_t size);
/* Newer, looked up by the caller: what a player's media controls show of a file's tag beyond
 * TagInfo. vbmp3_getFileTrackNumber: the number the ID3v2 track frame (TRCK) begins with ("7/12"
 * gives 7), else the ID3v1.1 track number; 0 for none. vbmp3_getFilePicture: the ID3v2 picture
 * (APIC), the front cover, else the first picture, its bytes as stored: up to `size` bytes
 * copied into `data`; returns the whole picture's length (0 for none), so a caller can ask again
 * with room for it. A compressed or encrypted frame is passed over. Both are safe to call from
 * several threads at once. */
VBMP3_EXPORT int32_t vbmp3_getFileTrackNumber(const char* path);
VBMP3_EXPORT int32_t vbmp3_getFilePicture(const char* path, char* data, int32_t size);
VBMP3_EXPORT int32_t vbmp3_play(void);
VBMP3_EXPORT int32_t vbmp3_stop(void);
VBMP3_EXPORT int32_t vbmp3_pause(void);
VBMP3_EXPORT int32_t vbmp3_restart(void);
VBMP3_EXPORT int32_t vbmp3_seek(int32_t seconds);
/* The states vbmp3_getState returns. */
#define VBMP3_STATE_STOPPED 0 /* nothing plays: never started, stopped, or at the end */
#define VBMP3_STATE_PLAYING 1
#define VBMP3_STATE_PAUSED 2
/* Stores the position in whole seconds; returns VBMP3_STATE_STOPPED (also at the end),
 * VBMP3_STATE_PLAYING or VBMP3_STATE_PAUSED. */
VBMP3_EXPORT int32_t vbmp3_getState(int32_t* seconds);
/* As vbmp3_getState, in milliseconds: the position heard and the length of the open stream
 * (either pointer may be null; 0 and 0 with no file open). */
VBMP3_EXPORT int32_t vbmp3_getPositionMs(int32_t* positionMs, int32_t* lengthMs);
/* Newer, looked up by the caller: the position heard, in milliseconds, at which the lines
 * vbmp3_getLyrics gives next change; -1 when they no longer change (no lyrics, the last line
 * shown, or no length to spread untimed lines over). A caller polling for lyrics may sleep until
 * then instead of asking ten times a second. */
VBMP3_EXPORT int32_t vbmp3_getNextLyricsMs(void);

/* For tests: with 1, the audio output stops its device and plays only when vbmp3_pump is called,
 * which plays `milliseconds` of output at once, faster than real time. 0 goes back to the device. */
VBMP3_EXPORT int32_t vbmp3_setManualPump(int32_t manual);
VBMP3_EXPORT int32_t vbmp3_pump(int32_t milliseconds);

/* Pointer types of the routines, for loading by name. */
typedef int32_t (*vbmp3_void_fn)(void);
typedef int32_t (*vbmp3_open_fn)(const char*, InputInfo*);
typedef int32_t (*vbmp3_setDecodeOption_fn)(const DecodeOption*);
typedef int32_t (*vbmp3_setVbmp3Option_fn)(const EngineOption*);
typedef int32_t (*vbmp3_tag_fn)(TagInfo*);
typedef int32_t (*vbmp3_getMpegInfo_fn)(MpegInfo*);
typedef int32_t (*vbmp3_getFileTagInfo_fn)(const char*, TagInfo*);
typedef int32_t (*vbmp3_setTagInfo_fn)(const char*, const TagInfo*, int32_t, int32_t);
typedef int32_t (*vbmp3_path_fn)(const char*);
typedef int32_t (*vbmp3_getLyrics_fn)(LyricsLines*);
typedef int32_t (*vbmp3_getLyricsText_fn)(char*, int32_t);
typedef int32_t (*vbmp3_getFilePicture_fn)(const char*, char*, int32_t);
typedef int32_t (*vbmp3_seek_fn)(int32_t);
typedef int32_t (*vbmp3_getState_fn)(int32_t*);
typedef int32_t (*vbmp3_getPositionMs_fn)(int32_t*, int32_t*);

#ifdef __cplusplus
} /* extern "C" */

#include <cstddef>
static_assert(sizeof(InputInfo) == 272 && offsetof(InputInfo, totalSec) == 268);
static_assert(sizeof(TagInfo) == 652 && offsetof(TagInfo, year) == 384 &&
              offsetof(TagInfo, comment) == 389 && offsetof(TagInfo, genreIndex) == 520 &&
              offsetof(TagInfo, genreText) == 524);
static_assert(sizeof(MpegInfo) == 56 && offsetof(MpegInfo, totalSec) == 52);
static_assert(sizeof(DecodeOption) == 12 && sizeof(EngineOption) == 16);
static_assert(offsetof(EngineOption, outputBlock) == 4 && offsetof(EngineOption, inputSleep) == 8);
static_assert(sizeof(LyricsLines) == 644 && offsetof(LyricsLines, line1) == 4 &&
              offsetof(LyricsLines, line5) == 516);
#endif

#endif /* VBMP3_H */
