// Settings files as found on disk: any bytes must read back as values or defaults, and a write
// must leave a file that reads back what was written.
#include "vspl/profile.h"
#include "../common/input_file.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const FuzzInputFile input("profile", ".ini", data, size);
    const std::string& path = input.path();
    using namespace vspl::profile;
    char buffer[255];
    for (const char* key : {"FPath", "ListIndex", "frmTop", "x"}) {
        const std::size_t n = GetPrivateProfileString("AppSetting", key, "dflt", buffer, sizeof buffer, path);
        if (n >= sizeof buffer || buffer[n] != '\0')
            __builtin_trap();
    }
    ProfileFile file(path);
    const std::string value(reinterpret_cast<const char*>(data), size < 40 ? size : 40);
    const bool set = file.set("AppSetting", "FPath", value);
    if (set && file.save()) {
        ProfileFile again(path);
        // Blanks around a value are not kept; everything else reads back.
        std::string expected = value;
        while (!expected.empty() && (expected.back() == ' ' || expected.back() == '\t'))
            expected.pop_back();
        std::size_t lead = expected.find_first_not_of(" \t");
        expected = lead == std::string::npos ? "" : expected.substr(lead);
        const std::string got = again.get("AppSetting", "FPath", "");
        const bool quoted = expected.size() >= 2 && (expected.front() == '"' || expected.front() == '\'') &&
                            expected.back() == expected.front();
        if (!quoted && got != expected)
            __builtin_trap();
    }
    return 0;
}
