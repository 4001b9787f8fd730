// The shared library as the player loads it: the C entry points alone.
#include "vsplmci.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

TEST(MciLibrary, PlaysThroughTheCInterface)
{
    const char* dir = std::getenv("VSPL_MCI_FIXTURES");
    // The fixture folder comes from VSPL_MCI_FIXTURES, else "media"; the path is quoted so a blank
    // in it stays part of the name.
    const std::string open = std::string("open \"") + (dir ? dir : "media") + "/tone.wav\" Alias MediaFile";
    char buffer[255];
    // Seeding the buffer lets the next check show that a failed command writes nothing into it.
    std::strcpy(buffer, "before");
    // No device is open yet, so the alias is unknown.
    EXPECT_EQ(mciSendString("status MediaFile mode", buffer, sizeof buffer, nullptr), VSPLMCI_ERR_INVALID_DEVICE_NAME);
    EXPECT_STREQ(buffer, "before");
    ASSERT_EQ(mciSendString(open.c_str(), buffer, sizeof buffer, nullptr), 0);
    EXPECT_EQ(mciSendString("set MediaFile time format milliseconds", buffer, sizeof buffer, nullptr), 0);
    EXPECT_EQ(mciSendString("status MediaFile length", buffer, sizeof buffer, nullptr), 0);
    EXPECT_STREQ(buffer, "750");
    EXPECT_EQ(mciSendString("status MediaFile mode", buffer, sizeof buffer, nullptr), 0);
    EXPECT_STREQ(buffer, "stopped");
    EXPECT_EQ(mciSendString("close MediaFile", buffer, sizeof buffer, nullptr), 0);
    // Handle 12 was never registered, so resizing it finds no window.
    EXPECT_EQ(vsplmci_setFrameSinkSize(12, 10, 10), VSPLMCI_ERR_NO_WINDOW);
    // A null callback is refused.
    EXPECT_EQ(vsplmci_registerFrameSink(12, nullptr, nullptr, 10, 10), VSPLMCI_ERR_NULL_PARAMETER_BLOCK);
    // Handle 0 is refused even with a real callback.
    EXPECT_EQ(vsplmci_registerFrameSink(0, [](void*, const uint8_t*, int, int, int, int64_t) {}, nullptr, 10, 10),
              VSPLMCI_ERR_NO_WINDOW);
}

} // namespace
