// Opening a media file by the name a caller gave: only a regular file is ever read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vspl::mci {

// The descriptor of a regular file, opened without blocking: a FIFO, socket or device under a
// media name fails at once instead of holding the caller until someone writes to it. Returns the
// descriptor (close-on-exec) with `size` set, or -1 with `error` set to an MCI error number.
int openMediaFile(const std::string& path, std::int64_t& size, int& error);

// Reads the whole of an open file from its start; false on a read error or when it holds more
// than `limit` bytes (`bytes` then holds what was read).
bool readWholeFile(int fd, std::size_t limit, std::vector<std::uint8_t>& bytes);

} // namespace vspl::mci
