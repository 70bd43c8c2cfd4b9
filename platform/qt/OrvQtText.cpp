#include "platform/qt/OrvQtText.h"

#include "base/OrvText.h"

QString OrvQString(const char* windowText)
{
    if (!windowText) return QString();
    return QString::fromUtf8(OrvSingleByteToUTF8(windowText));
}

std::string OrvWindowText(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return OrvUTF8ToSingleByte(utf8.constData());
}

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
