// Start-up time of GUI programs on an X display of their own (run it under xvfb-run): from just
// before fork() to the X server's MapNotify for the program's first top-level window, seen on the
// root window. No window manager runs, so the program's top-level windows are the root's children
// and a MapNotify there is the moment the window is shown. The program is then ended with SIGTERM
// unless it has ended by itself.
// Usage: player_bench_startup <runs> <name>=<command and arguments, split on spaces> ...
//   The commands are run in turn, `runs` times each, alternating. Each run gets a fresh
//   XDG_RUNTIME_DIR (the player keeps its single-instance lock there).
// Prints one line per command: <name> <median seconds> <min> <max> <title of the mapped window>
#include "bench_common.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

// The window's _NET_WM_PID, or -1 when it has none or is already gone.
long WindowPid(Display* dpy, Window w)
{
    const Atom pidAtom = XInternAtom(dpy, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(dpy, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data && count == 1 && format == 32)
        pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    if (data)
        XFree(data);
    return pid;
}

std::string WindowTitle(Display* dpy, Window w)
{
    XTextProperty prop{};
    std::string title;
    if (XGetWMName(dpy, w, &prop) && prop.value) {
        title.assign(reinterpret_cast<const char*>(prop.value), prop.nitems);
        XFree(prop.value);
    }
    return title;
}

struct Result {
    double seconds = -1;
    std::string title;
};

// One run of `argv`: seconds from fork() to its first top-level window mapped.
Result RunOnce(Display* dpy, const std::vector<std::string>& argv, double timeout)
{
    char runtime[] = "/tmp/vspl-bench-runtime-XXXXXX";
    if (!mkdtemp(runtime)) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    XSync(dpy, True); // drop events from earlier runs
    Result result;
    const double start = vspl::bench::Now();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("XDG_RUNTIME_DIR", runtime, 1);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        std::perror(args[0]);
        _exit(127);
    }
    const int fd = ConnectionNumber(dpy);
    bool exited = false;
    while (result.seconds < 0 && vspl::bench::Now() - start < timeout) {
        while (XPending(dpy) && result.seconds < 0) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type != MapNotify || ev.xmap.override_redirect)
                continue;
            const long owner = WindowPid(dpy, ev.xmap.window);
            // A window already gone cannot be asked; the display is ours alone, so it is the
            // program's.
            if (owner != -1 && owner != pid)
                continue;
            result.seconds = vspl::bench::Now() - start;
            result.title = WindowTitle(dpy, ev.xmap.window);
        }
        if (result.seconds >= 0)
            break;
        int status = 0;
        if (!exited && waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            std::fprintf(stderr, "%s ended before showing a window\n", argv[0].c_str());
            break;
        }
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 5);
    }
    if (!exited) {
        // A program that ends by itself (the bare window) is given a moment; the player is ended.
        for (int i = 0; i < 200; ++i) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                exited = true;
                break;
            }
            if (i == 20)
                kill(pid, SIGTERM);
            usleep(10000);
        }
        if (!exited) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(runtime, ec);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <runs> <name>=<command> ...\n", argv[0]);
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    struct Command {
        std::string name;
        std::vector<std::string> argv;
        std::vector<double> times;
        std::string title;
    };
    std::vector<Command> commands;
    for (int i = 2; i < argc; ++i) {
        const std::string spec = argv[i];
        const auto eq = spec.find('=');
        if (eq == std::string::npos) {
            std::fprintf(stderr, "not <name>=<command>: %s\n", spec.c_str());
            return 2;
        }
        Command c;
        c.name = spec.substr(0, eq);
        std::istringstream words(spec.substr(eq + 1));
        for (std::string w; words >> w;)
            c.argv.push_back(w);
        commands.push_back(c);
    }
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "no X display (run under xvfb-run)\n");
        return 1;
    }
    XSetErrorHandler(IgnoreErrors);
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
    XSync(dpy, False);

    for (int r = 0; r < runs; ++r)
        for (auto& c : commands) {
            const Result res = RunOnce(dpy, c.argv, 30.0);
            if (res.seconds < 0) {
                std::fprintf(stderr, "%s: no window within 30 s\n", c.name.c_str());
                return 1;
            }
            c.times.push_back(res.seconds);
            c.title = res.title;
        }
    for (const auto& c : commands)
        std::printf("%s %.4f %.4f %.4f %s\n", c.name.c_str(), vspl::bench::Median(c.times),
                    *std::min_element(c.times.begin(), c.times.end()),
                    *std::max_element(c.times.begin(), c.times.end()), c.title.c_str());
    XCloseDisplay(dpy);
    return 0;
}
