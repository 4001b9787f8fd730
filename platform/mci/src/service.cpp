// mciSendString: the alias table and the commands.
#include "command.h"
#include "devices.h"
#include "vsplmci.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace vspl::mci {
namespace {

// One open device: the alias it is addressed by, the number the open command answered with, and
// the device object it owns.
struct OpenDevice {
    std::string alias;
    unsigned id = 0;
    std::unique_ptr<Device> device;
};

// The open devices in the order they were opened. lastId only grows, so a number is never handed
// out twice, even after its device is closed.
struct Table {
    std::mutex mutex;  // one command at a time
    std::vector<OpenDevice> devices;
    unsigned lastId = 0;

    // Aliases match case-insensitively and the first match wins. The pointer is valid only under
    // the lock and only until devices next grows or shrinks.
    OpenDevice* find(const std::string& alias)
    {
        for (OpenDevice& d : devices)
            if (equalsNoCase(d.alias, alias))
                return &d;
        return nullptr;
    }
};

Table& table()
{
    static Table* const t = new Table;  // never destroyed: devices own threads
    return *t;
}

// Writes nothing when there is no usable buffer; otherwise it copies at most length - 1 bytes and
// always ends with a NUL. For example, the reply "12" into a buffer of length 2 gives "1".
void answer(char* buffer, unsigned length, const std::string& text)
{
    if (!buffer || length == 0)
        return;
    const std::size_t n = std::min<std::size_t>(text.size(), length - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

std::string extensionOf(const std::string& path)
{
    // A dot counts only after the last slash: "dir.v/song" has no extension, "a/B.WAV" gives
    // "wav", and "x." gives an empty one.
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return toLower(path.substr(dot + 1));
}

// Drops "wait" and "notify", which change nothing here.
std::vector<std::string> withoutFlags(const std::vector<std::string>& args)
{
    std::vector<std::string> out;
    for (const std::string& a : args)
        if (!equalsNoCase(a, "wait") && !equalsNoCase(a, "notify"))
            out.push_back(a);
    return out;
}

// Stopped, and any value outside the three listed, reads as "stopped".
const char* modeText(Mode m)
{
    switch (m) {
    case Mode::Playing:
        return "playing";
    case Mode::Paused:
        return "paused";
    case Mode::Stopped:
        break;
    }
    return "stopped";
}

int doOpen(Table& t, const Command& cmd, std::string& reply)
{
    // Without an alias the path itself is the alias, so opening the same path twice without one
    // fails as a duplicate.
    std::string alias = cmd.device.empty() ? cmd.path : cmd.device;
    if (t.find(alias))
        return VSPLMCI_ERR_DUPLICATE_ALIAS;
    // Without a type the device is chosen by the lower-cased extension; an unknown or missing
    // extension fails before any opener runs.
    std::string type = cmd.type;
    if (type.empty()) {
        const std::string ext = extensionOf(cmd.path);
        if (ext == "wav")
            type = "waveaudio";
        else if (ext == "mid" || ext == "midi" || ext == "rmi")
            type = "sequencer";
        else if (ext == "avi")
            type = "avivideo";
        else
            return VSPLMCI_ERR_EXTENSION_NOT_FOUND;
    }
    int error = 0;
    std::unique_ptr<Device> device;
    if (type == "waveaudio")
        device = openWaveAudio(cmd.path, error);
    else if (type == "sequencer")
        device = openSequencer(cmd.path, error);
    else if (type == "avivideo")
        device = openAviVideo(cmd.path, error);
    else
        return VSPLMCI_ERR_INVALID_DEVICE_NAME;
    // An opener that returns nothing but reports no error still fails, with INVALID_FILE.
    if (!device)
        return error ? error : VSPLMCI_ERR_INVALID_FILE;
    // Answered as decimal text: the first successful open replies "1", the next "2", and so on.
    const unsigned id = ++t.lastId;
    t.devices.push_back({std::move(alias), id, std::move(device)});
    reply = std::to_string(id);
    return 0;
}

int doStatus(Device& dev, const std::vector<std::string>& args, std::string& reply)
{
    // The words are lower-cased and joined with single spaces, so "Time", "Format" becomes "time
    // format".
    std::string item;
    for (const std::string& a : args)
        item += (item.empty() ? "" : " ") + toLower(a);
    if (item == "length")
        reply = std::to_string(dev.lengthMs());
    else if (item == "position")
        reply = std::to_string(dev.positionMs());
    else if (item == "mode")
        reply = modeText(dev.mode());
    else if (item == "time format")
        reply = "milliseconds";
    else if (item == "ready" || item == "media present")
        reply = "true";
    else if (item == "device type")
        reply = dev.typeName();
    else if (item.empty())
        return VSPLMCI_ERR_MISSING_PARAMETER;
    else
        return VSPLMCI_ERR_UNRECOGNIZED_KEYWORD;
    return 0;
}

// Words that parseDecimal rejects under the 32-bit limit make the callers answer BAD_INTEGER.
// Widening to 64 bits leaves room for the comparison with the length.
std::optional<std::int64_t> position(const std::string& word)
{
    const auto v = parseDecimal(word, 0xFFFFFFFFu);
    if (!v)
        return std::nullopt;
    return static_cast<std::int64_t>(*v);
}

int doSeek(Device& dev, const std::vector<std::string>& args)
{
    // Only "to <place>" is accepted. "start" and "end" are tested before the number, and a
    // position equal to the length is allowed while anything beyond it is out of range.
    if (args.size() != 2 || !equalsNoCase(args[0], "to"))
        return args.empty() ? VSPLMCI_ERR_MISSING_PARAMETER : VSPLMCI_ERR_UNRECOGNIZED_KEYWORD;
    if (equalsNoCase(args[1], "start"))
        return dev.seek(0);
    if (equalsNoCase(args[1], "end"))
        return dev.seek(dev.lengthMs());
    const auto ms = position(args[1]);
    if (!ms)
        return VSPLMCI_ERR_BAD_INTEGER;
    if (*ms > dev.lengthMs())
        return VSPLMCI_ERR_OUTOFRANGE;
    return dev.seek(*ms);
}

int doPlay(Device& dev, const std::vector<std::string>& args)
{
    if (args.empty())
        return dev.play();
    // "from <ms>" seeks before playing; if the seek fails, play is never started.
    if (args.size() == 2 && equalsNoCase(args[0], "from")) {
        const auto ms = position(args[1]);
        if (!ms)
            return VSPLMCI_ERR_BAD_INTEGER;
        if (*ms > dev.lengthMs())
            return VSPLMCI_ERR_OUTOFRANGE;
        if (const int err = dev.seek(*ms))
            return err;
        return dev.play();
    }
    return VSPLMCI_ERR_UNRECOGNIZED_KEYWORD;
}

int doSet(const std::vector<std::string>& args)
{
    // Only milliseconds is accepted, and it changes nothing, since status always reports
    // milliseconds.
    if (args.size() == 3 && equalsNoCase(args[0], "time") && equalsNoCase(args[1], "format")) {
        if (equalsNoCase(args[2], "milliseconds") || equalsNoCase(args[2], "ms"))
            return 0;
        return VSPLMCI_ERR_BAD_TIME_FORMAT;
    }
    if (args.empty())
        return VSPLMCI_ERR_MISSING_PARAMETER;
    return VSPLMCI_ERR_UNRECOGNIZED_KEYWORD;
}

int doWindow(Device& dev, const std::vector<std::string>& args)
{
    if (args.size() != 2 || !equalsNoCase(args[0], "handle"))
        return args.empty() ? VSPLMCI_ERR_MISSING_PARAMETER : VSPLMCI_ERR_UNRECOGNIZED_KEYWORD;
    // The bound INTPTR_MAX keeps the cast to intptr_t from wrapping.
    const auto h = parseDecimal(args[1], static_cast<std::uint64_t>(INTPTR_MAX));
    if (!h)
        return VSPLMCI_ERR_BAD_INTEGER;
    return dev.setWindow(static_cast<std::intptr_t>(*h));
}

int execute(const char* text, std::string& reply)
{
    if (!text)
        return VSPLMCI_ERR_MISSING_COMMAND_STRING;
    // The text is parsed before the table is locked, so a malformed command never waits for the
    // lock.
    Command cmd;
    if (const int err = parseCommand(text, cmd))
        return err;
    Table& t = table();
    std::unique_ptr<Device> closing;  // destroyed after the table's lock is released
    // Both holders are declared outside the locked block. Even on the early returns inside it, the
    // lock is released first and the devices are destroyed afterwards.
    std::vector<std::unique_ptr<Device>> closingAll;
    int result = 0;
    {
        std::lock_guard lock(t.mutex);
        // Open is handled before the alias lookup, because its alias is not in the table yet.
        if (cmd.verb == "open")
            return doOpen(t, cmd, reply);
        // Every device is moved out before clear(), so none is destroyed while the lock is held.
        if (cmd.verb == "close" && equalsNoCase(cmd.device, "all")) {
            for (OpenDevice& d : t.devices)
                closingAll.push_back(std::move(d.device));
            t.devices.clear();
            return 0;
        }
        OpenDevice* entry = t.find(cmd.device);
        if (!entry)
            return VSPLMCI_ERR_INVALID_DEVICE_NAME;
        Device& dev = *entry->device;
        const std::vector<std::string> args = withoutFlags(cmd.args);
        if (cmd.verb == "close") {
            closing = std::move(entry->device);
            // The entry's position is computed from its pointer into the vector. The device was
            // moved out first, so erasing the slot destroys nothing.
            t.devices.erase(t.devices.begin() + (entry - t.devices.data()));
        } else if (cmd.verb == "play") {
            result = doPlay(dev, args);
        } else if (cmd.verb == "pause") {
            // Pause, resume and stop take no words besides wait and notify, which were already
            // dropped.
            result = args.empty() ? dev.pause() : VSPLMCI_ERR_UNRECOGNIZED_KEYWORD;
        } else if (cmd.verb == "resume") {
            result = args.empty() ? dev.resume() : VSPLMCI_ERR_UNRECOGNIZED_KEYWORD;
        } else if (cmd.verb == "stop") {
            result = args.empty() ? dev.stop() : VSPLMCI_ERR_UNRECOGNIZED_KEYWORD;
        } else if (cmd.verb == "seek") {
            result = doSeek(dev, args);
        } else if (cmd.verb == "status") {
            result = doStatus(dev, args, reply);
        } else if (cmd.verb == "set") {
            result = doSet(args);
        } else if (cmd.verb == "window") {
            result = doWindow(dev, args);
        } else {
            result = VSPLMCI_ERR_UNRECOGNIZED_COMMAND;
        }
    }
    return result;
}

} // namespace
} // namespace vspl::mci

// The callback is ignored. Every exception is turned into an error code: bad_alloc into
// OUT_OF_MEMORY, anything else into HARDWARE, so none crosses into C callers.
extern "C" VSPLMCI_API int mciSendString(const char* command, char* returnBuffer, unsigned bufferLength,
                                         void* callback)
{
    (void)callback;
    std::string reply;
    int result;
    try {
        result = vspl::mci::execute(command, reply);
    } catch (const std::bad_alloc&) {
        result = VSPLMCI_ERR_OUT_OF_MEMORY;
    } catch (...) {
        result = VSPLMCI_ERR_HARDWARE;
    }
    // The reply is copied only on success; on any error the caller's buffer is left untouched.
    if (result == 0)
        vspl::mci::answer(returnBuffer, bufferLength, reply);
    return result;
}
