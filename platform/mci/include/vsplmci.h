/* vsplmci: the media-control command-string service.
 *
 * One C entry point takes MCI command strings ("open \"/music/a.mid\" Alias MediaFile",
 * "status MediaFile position", ...) and plays WAVE, MIDI and AVI files through the process's
 * shared audio output. AVI video frames go to a frame sink that the host registers under a
 * numeric window handle. No Qt, no C++ types across this interface.
 *
 * Commands understood (keywords are case-insensitive; numbers are plain decimal):
 *   open "<path>" alias <name>       device picked by extension: .wav waveaudio,
 *                                     .mid/.rmi sequencer, .avi avivideo
 *   close <name> | close all
 *   play <name> [from <ms>]          returns at once, plays from the position to the end
 *   pause <name>, resume <name>, stop <name>
 *   seek <name> to start|end|<ms>    leaves the device stopped at the new position
 *   set <name> time format milliseconds|ms
 *   status <name> length|position|mode|time format|ready|device type
 *   window <name> handle <decimal>   (avivideo) frames go to the sink registered under it
 * "wait" and "notify" flags are accepted and ignored (there is no callback window).
 *
 * Answers are written NUL-terminated into returnBuffer, cut to bufferLength - 1 bytes. A command
 * that fails returns an MCI error number and leaves returnBuffer exactly as it was.
 *
 * Threading: mciSendString may be called from any thread; calls are serialised. Decoding and
 * rendering run on the service's own threads; status queries never wait for them.
 */
#ifndef VSPLMCI_H
#define VSPLMCI_H

#include <stdint.h>

#if defined(VSPLMCI_BUILDING)
#define VSPLMCI_API __attribute__((visibility("default")))
#else
#define VSPLMCI_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Error numbers, as MCI numbers them. */
enum {
    VSPLMCI_ERR_INVALID_DEVICE_ID = 257,
    VSPLMCI_ERR_UNRECOGNIZED_KEYWORD = 259,
    VSPLMCI_ERR_UNRECOGNIZED_COMMAND = 261,
    VSPLMCI_ERR_HARDWARE = 262,
    VSPLMCI_ERR_INVALID_DEVICE_NAME = 263,
    VSPLMCI_ERR_OUT_OF_MEMORY = 264,
    VSPLMCI_ERR_MISSING_COMMAND_STRING = 267,
    VSPLMCI_ERR_MISSING_STRING_ARGUMENT = 269,
    VSPLMCI_ERR_BAD_INTEGER = 270,
    VSPLMCI_ERR_MISSING_PARAMETER = 273,
    VSPLMCI_ERR_UNSUPPORTED_FUNCTION = 274,
    VSPLMCI_ERR_FILE_NOT_FOUND = 275,
    VSPLMCI_ERR_EXTENSION_NOT_FOUND = 281,
    VSPLMCI_ERR_OUTOFRANGE = 282,
    VSPLMCI_ERR_DUPLICATE_ALIAS = 289,
    VSPLMCI_ERR_BAD_TIME_FORMAT = 293,
    VSPLMCI_ERR_NO_CLOSING_QUOTE = 294,
    VSPLMCI_ERR_INVALID_FILE = 296,
    VSPLMCI_ERR_NULL_PARAMETER_BLOCK = 297,
    VSPLMCI_ERR_NEW_REQUIRES_ALIAS = 299,
    VSPLMCI_ERR_EXTRA_CHARACTERS = 305,
    VSPLMCI_ERR_DEVICE_NOT_INSTALLED = 306,
    VSPLMCI_ERR_SEQ_NOMIDIPRESENT = 343,
    VSPLMCI_ERR_NO_WINDOW = 346
};

/* Sends one command string. callback is accepted for signature compatibility and ignored.
 * Returns 0 or an error number above. */
VSPLMCI_API int mciSendString(const char* command, char* returnBuffer, unsigned bufferLength,
                              void* callback);

/* Receives one video frame: width x height pixels, rows `stride` bytes apart, each pixel a
 * native-endian 32-bit 0xffRRGGBB (the layout of QImage::Format_RGB32). The pixels are valid
 * only during the call: copy them. ptsMs is the frame's time in the file. */
typedef void (*vsplmci_frame_sink)(void* context, const uint8_t* rgb32, int width, int height,
                                   int stride, int64_t ptsMs);

/* Frame sinks, keyed by the window handle the host passes in "window <alias> handle <N>".
 *
 * targetWidth x targetHeight is the size of the area the video is shown in; frames are scaled
 * to fit inside it keeping the video's aspect ratio (so one side may be smaller; the host
 * centres the picture). Call vsplmci_setFrameSinkSize whenever the area changes size; frames
 * already decoded may still arrive at the old size.
 *
 * Threading contract:
 *  - register / setSize / unregister may be called from any thread (typically the GUI thread).
 *  - The sink is called on a worker thread of the service, never on the caller's thread, one
 *    frame at a time per handle. It must return quickly and must not wait for the GUI thread
 *    (copy the pixels and post them, e.g. a queued call); it must not call these functions or
 *    mciSendString.
 *  - When vsplmci_unregisterFrameSink returns, the sink is not running and will not be called
 *    again for that registration, so the context may be destroyed afterwards.
 *  - Registering under a handle that is already registered replaces the old sink (with the same
 *    guarantee for the old one).
 *
 * Each returns 0, VSPLMCI_ERR_NO_WINDOW for handle 0 or an unregistered handle, or
 * VSPLMCI_ERR_NULL_PARAMETER_BLOCK for a null sink. A size of 0 or less means "not known yet":
 * frames are then delivered at the video's own size. */
VSPLMCI_API int vsplmci_registerFrameSink(intptr_t handle, vsplmci_frame_sink sink, void* context,
                                          int targetWidth, int targetHeight);
VSPLMCI_API int vsplmci_setFrameSinkSize(intptr_t handle, int targetWidth, int targetHeight);
VSPLMCI_API int vsplmci_unregisterFrameSink(intptr_t handle);

#ifdef __cplusplus
}
#endif

#endif /* VSPLMCI_H */
