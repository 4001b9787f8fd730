// The input of one fuzz run as a file, for code that reads files by name: made under $TMPDIR
// (else /tmp) with a unique name and removed when the object goes, at the end of the run.
// libFuzzer leaves by _Exit, so nothing registered with atexit would ever remove it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

class FuzzInputFile {
public:
    // `suffix` (such as ".wav") ends the name: some readers choose by extension.
    FuzzInputFile(const char* stem, const char* suffix, const void* data, std::size_t size)
    {
        const char* dir = std::getenv("TMPDIR");
        path_ = std::string(dir && *dir ? dir : "/tmp") + "/vspl-fuzz-" + stem + "-XXXXXX" + suffix;
        const int fd = mkstemps(path_.data(), static_cast<int>(std::char_traits<char>::length(suffix)));
        if (fd < 0)
            std::abort();
        const auto* p = static_cast<const char*>(data);
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = write(fd, p + done, size - done);
            if (n <= 0)
                std::abort();
            done += static_cast<std::size_t>(n);
        }
        close(fd);
    }
    ~FuzzInputFile() { unlink(path_.c_str()); }
    FuzzInputFile(const FuzzInputFile&) = delete;
    FuzzInputFile& operator=(const FuzzInputFile&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};
