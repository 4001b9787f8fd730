// The shell's special folders by their classic numbers: 0 the desktop, 5 the documents folder.
#pragma once

#include <QString>
#include <cstdint>

namespace vspl {

// The folder's path, or an empty text when the shell cannot give one.
QString SpecialFolderPath(std::int32_t folder);

} // namespace vspl
