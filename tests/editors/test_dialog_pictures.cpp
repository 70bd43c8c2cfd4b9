// Pictures of the event wizard at the size it opens at and of the
// recurrence dialog with a custom rule, in the build's screenshot
// directory, for people to look at; nothing in them may be cut off.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <gtest/gtest.h>

#include <memory>

#include "app/OrvCalendarConfig.h"
#include "views/editors/OrvEventRRuleDialog.h"
#include "views/editors/OrvEventWizard.h"
#include "views/editors/OrvEventWizardPages.h"
#include "tests/support/OrvClippedWidgets.h"

namespace {

using orvlayout::Clipped;

void Save(QWidget* window, const QString& name)
{
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
    QDir().mkpath(QStringLiteral(ORV_TEST_SCREENSHOTS));
    const QString path = QStringLiteral(ORV_TEST_SCREENSHOTS "/") + name + QStringLiteral(".png");
    EXPECT_TRUE(window->grab().toImage().save(path, "PNG")) << path.toStdString();
    EXPECT_EQ(Clipped(window), QStringList()) << name.toStdString();
}

TEST(DialogPictures, EventWizardAtItsOpeningSize)
{
    OrvCalendarConfig* config = OrvCalendarConfig::Get();
    OrvEventSceneList scenes;
    scenes.Add(new OrvEventSceneElement(7, "salsa", true));
    config->SetEventSceneList(scenes);
    config->SetClientState(1);
    OrvEventWizardServices services;
    OrvEventWizard wizard(nullptr, nullptr, ORV_EDIT_NEW, ORV_OPEN_CREATE, services);
    wizard.SetPresetDate(ZafUTimeData(2027, 5, 14, 0, 0, 0));
    wizard.SetPresetCategory(308);
    wizard.SetPresetScene(7, "salsa");
    wizard.Prepare();
    wizard.show();
    Save(&wizard, QStringLiteral("event_wizard"));
    wizard.hide();
}

TEST(DialogPictures, RecurrenceDialogWithACustomRule)
{
    OrvRRule rule;
    rule.Parse("FREQ=MONTHLY;BYDAY=2TU;COUNT=10");
    OrvEventRRuleDialog dialog(rule, nullptr, QDate(2027, 5, 11));
    dialog.show();
    EXPECT_FALSE(dialog.SummaryLabel()->text().isEmpty());
    Save(&dialog, QStringLiteral("recurrence_dialog"));
    dialog.hide();
}

}  // namespace
