// LC_ALL set for the life of an object (a Japanese locale makes legacy text Shift-JIS).
#pragma once

#include <cstdlib>
#include <string>

namespace vbmp3test {

class Locale {
public:
    explicit Locale(const char* name)
    {
        if (const char* old = std::getenv("LC_ALL"))
            old_ = old;
        setenv("LC_ALL", name, 1);
    }
    ~Locale()
    {
        if (old_.empty())
            unsetenv("LC_ALL");
        else
            setenv("LC_ALL", old_.c_str(), 1);
    }
    Locale(const Locale&) = delete;
    Locale& operator=(const Locale&) = delete;

private:
    std::string old_;
};

} // namespace vbmp3test
