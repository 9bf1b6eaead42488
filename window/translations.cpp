#include "window/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void TranslateQtTexts(QCoreApplication& application)
{
    // Qt's own texts, in its dialogs and on the boxes' button, follow the
    // user's language where Qt's translations are installed; the program's
    // own texts are its own and stay as they are.
    auto* texts = new QTranslator(&application);
    if (texts->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(texts);
    }
}
