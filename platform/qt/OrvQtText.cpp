#include "platform/qt/OrvQtText.h"

QString OrvFillText(const QString& text, const QStringList& values)
{
    QString out = text;
    qsizetype from = 0;
    for (const QString& value : values) {
        const qsizetype at = out.indexOf(QLatin1String("%s"), from);
        if (at < 0) break;
        out.replace(at, 2, value);
        // A value is never read as a place itself.
        from = at + value.size();
    }
    return out;
}
