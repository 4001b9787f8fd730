// Work that the first showing of the main window waits for and that can run beside building
// it: mapping the MP3 engine library with the libraries it needs, and reading the system's font
// configuration. Both are done again where they belong (Load() opens the engine by name, the
// first text asks for fonts) and then find the work done or under way.
#pragma once

#include <QString>

#include <thread>

namespace vspl {

class StartupWarmup {
public:
    // Starts the work on a thread of its own; `appFolder` is the program's folder with its "/".
    explicit StartupWarmup(const QString& appFolder);
    ~StartupWarmup() { finish(); }
    StartupWarmup(const StartupWarmup&) = delete;
    StartupWarmup& operator=(const StartupWarmup&) = delete;

    // Waits for the work to end.
    void finish();

private:
    std::thread thread_;
};

} // namespace vspl
