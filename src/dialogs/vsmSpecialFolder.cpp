/*
 * Returns the shell's path for a special folder number, passed through TrimAtNul.
 */
#include "vsmSpecialFolder.h"

#include "player/common/vsmCommon.h"
#include "vspl/shell.h"

namespace vspl {

QString SpecialFolderPath(std::int32_t folder)
{
    return TrimAtNul(shell::SpecialFolderPath(folder));
}

} // namespace vspl
