/*
 * Builds a modal dialog showing the program name in enlarged bold type and the version as two
 * centred plain-text labels above a default OK button. The constructor sizes the window from a
 * stored layout when layout storage is installed, else 320 by 150. Control runs the dialog's event
 * loop and returns its result. Lines reads the label texts back by object name, so the names set
 * in the constructor must match those searched there.
 */
#include "OrvAboutDialog.h"

#include "app/OrvLanguageLib.h"
#include "platform/qt/OrvQtText.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/OrvEvent.h"
#include "platform/qt/OrvLayoutStorage.h"

OrvAboutDialog::OrvAboutDialog(QWidget* parent) : QDialog(parent)
{
    // Size from the layout "Über OrvCalendar"; the title is the chosen
    // language's.
    QMap<QString, QString> layout;
    if (OrvLayoutStorage* storage = OrvLayoutStorage::Installed())
        layout = storage->Layout(QString::fromUtf8("Über ") + QStringLiteral("OrvCalendar"));
    setWindowTitle(OrvQString(OrvText(410)));
    // A missing key or absent storage falls back to the quoted default; a stored value that is not
    // a number converts to 0.
    resize(layout.value(QStringLiteral("width"), QStringLiteral("320")).toInt(),
           layout.value(QStringLiteral("height"), QStringLiteral("150")).toInt());
    setModal(true);

    auto* layoutBox = new QVBoxLayout(this);
    auto* name = new QLabel(QStringLiteral("OrvCalendar"), this);
    QFont bold = name->font();
    bold.setBold(true);
    // Scales the inherited point size, so a 10 pt font becomes 13 pt.
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    name->setFont(bold);
    name->setObjectName(QStringLiteral("line1"));
    auto* version = new QLabel(QStringLiteral("Version ") + QLatin1String(ORV_PROGRAM_VERSION), this);
    version->setObjectName(QStringLiteral("line2"));
    for (QLabel* label : {name, version}) {
        label->setAlignment(Qt::AlignCenter);
        label->setTextFormat(Qt::PlainText);
        layoutBox->addWidget(label);
    }
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setDefault(true);
    layoutBox->addWidget(ok_, 0, Qt::AlignCenter);
    connect(ok_, &QPushButton::clicked, this, [this]() { done(ZAF_DIALOG_CLOSE); });
}

int OrvAboutDialog::Control() { return exec(); }

QStringList OrvAboutDialog::Lines() const
{
    QStringList lines;
    for (const char* name : {"line1", "line2"})
        if (auto* label = findChild<QLabel*>(QLatin1String(name))) lines << label->text();
    return lines;
}
