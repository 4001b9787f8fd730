#include "Translations.h"

#include <QCoreApplication>
#include <QTranslator>

#include <memory>

// The compiled translations, a resource of this library: naming it here keeps it in the program.
static void InitTranslationResource() { Q_INIT_RESOURCE(vspl_translations); }

namespace vspl {

bool InstallTranslations(const QLocale& locale)
{
    InitTranslationResource();
    static std::unique_ptr<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    // The first language the user reads decides; Japanese needs no translation.
    const QStringList languages = locale.uiLanguages();
    const QLocale first(languages.isEmpty() ? locale.name() : languages.first());
    if (first.language() == QLocale::Japanese)
        return false;
    auto translator = std::make_unique<QTranslator>();
    const QString folder = QStringLiteral(":/i18n");
    if (!translator->load(locale, QStringLiteral("vspl"), QStringLiteral("_"), folder) &&
        !translator->load(QStringLiteral("vspl_en"), folder))
        return false;
    QCoreApplication::installTranslator(translator.get());
    installed = std::move(translator);
    return true;
}

} // namespace vspl
