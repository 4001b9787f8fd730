// The program's texts in the user's language. The messages and captions written in Japanese
// are the program's own texts and show as they are under a Japanese locale; every other locale
// gets its own translation when the program has one, English otherwise. The translations are
// compiled into the program (":/i18n/vspl_<language>.qm").
#pragma once

#include <QLocale>

namespace vspl {

// Installs the translation for `locale` in place of the one installed before (none for a
// Japanese locale). Returns whether a translation is now installed.
bool InstallTranslations(const QLocale& locale = QLocale::system());

} // namespace vspl
