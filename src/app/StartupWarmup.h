// Work that the first showing of the main window waits for and that can run beside building
// it: mapping the MP3 engine library with the libraries it needs, and reading the system's font
// configuration. Both are done again where they belong (Load() opens the engine by name, the
// first text asks for fonts) and then find the work done or under way.
// When the saved entry is played by the media service (MIDI, WAVE, AVI), the same thread then
// loads that service (FFmpeg and FluidSynth with it) and opens and closes the file once under an
// alias of its own, so the SoundFont is loaded and kept for the real open; that part starts once
// the window is built and never holds up its showing.
#pragma once

#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class QWidget;

namespace vspl {

class StartupWarmup {
public:
    // Starts the work on a thread of its own; `appFolder` is the program's folder with its "/",
    // `settingsFile` the settings file that names the saved entry.
    StartupWarmup(const QString& appFolder, const QString& settingsFile);
    ~StartupWarmup();
    StartupWarmup(const StartupWarmup&) = delete;
    StartupWarmup& operator=(const StartupWarmup&) = delete;

    // Waits for the work the window needs (the engine library, the fonts) and lets the media
    // service's part begin.
    void finish();
    // Waits for all of it, the media service's part too: the saved entry then opens on the
    // synthesizer already loaded rather than loading a second one beside it.
    void finishAll();

    // The media file the saved settings name, when the media service plays it; empty otherwise.
    static QString SavedMediaServiceFile(const QString& settingsFile);

private:
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool windowPartDone_ = false;
    bool windowBuilt_ = false;
};

// Runs `fn` once `window` has painted for the first time, back in the event loop (so the picture
// is on the screen first); after `fallbackMs` at the latest, painted or not.
void AfterFirstPaint(QWidget& window, std::function<void()> fn, int fallbackMs = 1000);

} // namespace vspl
