// Text between the program's UTF-8 strings and Qt's widgets: converted
// here, once, at the widget boundary.
#pragma once

#include <QString>
#include <QStringList>
#include <string>

inline QString OrvQString(const char* utf8) { return utf8 ? QString::fromUtf8(utf8) : QString(); }
inline QString OrvQString(const std::string& utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
// A widget's text for the model, the files and the portal.
inline std::string OrvUtf8(const QString& text) { return text.toUtf8().toStdString(); }

// A numbered text with its "%s" places filled in order (values past the
// last place are left out; places past the last value stay as they are).
QString OrvFillText(const QString& text, const QStringList& values);
