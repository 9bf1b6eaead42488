#include "window/title.h"

#include <QString>

namespace {

// Longer titles are cut; no caption needs more.
constexpr qsizetype MaxTitleLength = 255;

} // namespace

QString ApplicationTitle(const QString& programPath)
{
    QString name = programPath.mid(programPath.lastIndexOf(QLatin1Char('/')) + 1);
    if (const qsizetype dot = name.indexOf(QLatin1Char('.')); dot >= 0) name.truncate(dot);
    name.truncate(MaxTitleLength);
    return name.left(1) + name.mid(1).toLower();
}
