// A one-line input field that hands its text over as UTF-8. Every Unicode
// character can be typed or pasted.
#pragma once

#include <QLineEdit>
#include <string>

class OrvLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit OrvLineEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}

    std::string Utf8() const;
    void SetUtf8(const char* text);
    void SetUtf8(const std::string& text);
};
