// Input as a user gives it, for widget tests.
#pragma once

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

namespace orvinput {

inline void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }

// A check box reacts to clicks on its box and label only, not on the rest
// of its row.
inline void Toggle(QCheckBox* box)
{
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect hit = box->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, hit.center());
}

// Types text one key at a time; characters beyond ASCII get key events
// of their own (the test library's key clicks take ASCII only), a
// character outside the basic plane one event for its surrogate pair.
inline void TypeText(QWidget* field, const QString& text)
{
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text.at(i);
        if (c.unicode() < 0x80) {
            QTest::keyClick(field, c.toLatin1());
            ++i;
            continue;
        }
        const qsizetype n = c.isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString key = text.mid(i, n);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, key);
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, key);
        QApplication::sendEvent(field, &release);
        i += n;
    }
}

}  // namespace orvinput
