/*
 * Sends Qt's native and INI user-scope settings to /dev/null.
 */
#include "window/settings.h"

#include <QSettings>

void KeepNoSettings()
{
    for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null"));
    }
}
