/*
 * Carries the line edit's text to and from UTF-8 strings through OrvUtf8 and OrvQString.
 */
#include "platform/qt/OrvLineEdit.h"

#include "platform/qt/OrvQtText.h"

std::string OrvLineEdit::Utf8() const { return OrvUtf8(text()); }

void OrvLineEdit::SetUtf8(const char* text) { setText(OrvQString(text)); }

void OrvLineEdit::SetUtf8(const std::string& text) { setText(OrvQString(text)); }
