// The recurrence dialog and the repeating-event question, driven as a user
// would: choosing entries, pressing day buttons, clicking OK.
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/OrvLanguageLib.h"

#include "platform/OrvEvent.h"
#include "views/editors/OrvEventRRuleDialog.h"

namespace {

// Parses into a fresh rule and returns it by value, so each test can build its input from one text
// line; the result of Parse itself is not checked here.
OrvRRule Parsed(const char* text)
{
    OrvRRule rule;
    rule.Parse(text);
    return rule;
}

// Presses OK once the dialog's loop runs and returns the dialog's result.
int RunAndPress(QDialog& dialog, QPushButton* button)
{
    // The zero-delay timer is queued before Control() is called, so the click of the given button
    // (OK, Cancel or an answer button) is delivered once Control's event loop processes pending
    // events, and Control then returns that button's result.
    QTimer::singleShot(0, &dialog, [button]() { QTest::mouseClick(button, Qt::LeftButton); });
    // Control() is reached through the concrete type: an OrvEventRRuleDialog is found by
    // dynamic_cast, and every other dialog passed in this document is an OrvRepeatingEventDialog,
    // which the static_cast relies on.
    if (auto* rule = dynamic_cast<OrvEventRRuleDialog*>(&dialog)) return rule->Control();
    return static_cast<OrvRepeatingEventDialog&>(dialog).Control();
}

void Choose(QComboBox* box, int value)
{
    // Looks the entry up by its item data, not by its visible text, so the same call works for
    // German and English labels; findData gives -1 when no entry carries the value, and the
    // assertion then records a failure and returns before the index is set.
    int index = box->findData(value);
    ASSERT_GE(index, 0);
    box->setCurrentIndex(index);
}

// With a default-constructed rule and no first day, the dialog falls back to the weekly panel, an
// interval of 1 and the no-end choice; later tests build on these defaults.
TEST(RRuleDialog, RuleWithoutFrequencyOpensWeeklyWithIntervalOne)
{
    OrvRRule empty;
    OrvEventRRuleDialog dialog(empty);
    auto* group = dialog.FrequencyGroup();
    EXPECT_EQ(group->Frequency()->currentData().toInt(), ORV_FREQ_WEEKLY);
    auto* weekly = dynamic_cast<OrvEventFreqWeekly*>(group->VisiblePanel());
    ASSERT_NE(weekly, nullptr);
    EXPECT_EQ(weekly->Interval()->value(), 1);
    EXPECT_TRUE(dialog.SpanGroup()->NoEnd()->isChecked());
}

TEST(RRuleDialog, WeeklyMondayThursdayEveryTwoWeeksWithoutEnd)
{
    OrvRRule empty;
    OrvEventRRuleDialog dialog(empty);
    // Clicks toggle day buttons as a user would; the expected DayEntry pairs have 0 as their first
    // member, the ordinal that plain weekly days carry (compare -1 for "-1FR" or 2 for "2TU"
    // elsewhere).
    auto* weekly = dynamic_cast<OrvEventFreqWeekly*>(dialog.FrequencyGroup()->VisiblePanel());
    ASSERT_NE(weekly, nullptr);
    weekly->Interval()->setValue(2);
    QTest::mouseClick(weekly->Days()->Button(ORV_MO), Qt::LeftButton);
    QTest::mouseClick(weekly->Days()->Button(ORV_TH), Qt::LeftButton);
    ASSERT_EQ(RunAndPress(dialog, dialog.OkButton()), ZAF_DIALOG_OK);
    const OrvRRule& r = dialog.Rule();
    EXPECT_EQ(r.frequency, ORV_FREQ_WEEKLY);
    EXPECT_EQ(r.interval, 2);
    EXPECT_EQ(r.byDay, (std::vector<OrvRRule::DayEntry>{{0, ORV_MO}, {0, ORV_TH}}));
    // A count of 0 and an unset until together mean the rule has no end.
    EXPECT_EQ(r.count, 0);
    EXPECT_FALSE(r.until.IsSet());
}

TEST(RRuleDialog, OnlyTheVisiblePanelIsWrittenAndHiddenPanelsKeepTheirEntries)
{
    // Parsed as day 15 of every third month; clicking button 1 then adds day 1 on the monthly
    // panel before the panel is hidden.
    OrvRRule rule = Parsed("FREQ=MONTHLY;INTERVAL=3;BYMONTHDAY=15;");
    OrvEventRRuleDialog dialog(rule);
    auto* group = dialog.FrequencyGroup();
    auto* monthly = dynamic_cast<OrvEventFreqMonthly*>(group->VisiblePanel());
    ASSERT_NE(monthly, nullptr);
    EXPECT_TRUE(monthly->ByDays()->isChecked());
    QTest::mouseClick(monthly->Days()->Button(1), Qt::LeftButton);

    Choose(group->Frequency(), ORV_FREQ_DAILY);
    auto* daily = dynamic_cast<OrvEventFreqDaily*>(group->VisiblePanel());
    ASSERT_NE(daily, nullptr);
    EXPECT_TRUE(monthly->isHidden());
    Choose(group->Frequency(), ORV_FREQ_MONTHLY);
    EXPECT_EQ(group->VisiblePanel(), monthly);
    // The monthly entries survived the switch to daily and back; Pressed() lists the days in
    // ascending order, so the later click on day 1 comes before 15.
    EXPECT_EQ(monthly->Days()->Pressed(), (std::vector<int>{1, 15}));

    Choose(group->Frequency(), ORV_FREQ_DAILY);
    daily->Interval()->setValue(4);
    ASSERT_EQ(RunAndPress(dialog, dialog.OkButton()), ZAF_DIALOG_OK);
    EXPECT_EQ(dialog.Rule().frequency, ORV_FREQ_DAILY);
    EXPECT_EQ(dialog.Rule().interval, 4);
    // Only the daily panel was visible at OK, so the monthly days still pressed on the hidden
    // panel are not written into byMonthDay.
    EXPECT_TRUE(dialog.Rule().byMonthDay.empty());
}

TEST(RRuleDialog, OpensOnTheOptionsTheRuleStandsFor)
{
    {
        OrvEventRRuleDialog dialog(Parsed("FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR;"));
        auto* daily = dynamic_cast<OrvEventFreqDaily*>(dialog.FrequencyGroup()->VisiblePanel());
        ASSERT_NE(daily, nullptr);
        // MO to FR under FREQ=DAILY is shown as the every-weekday choice, which disables the
        // interval box.
        EXPECT_TRUE(daily->EveryWeekday()->isChecked());
        EXPECT_FALSE(daily->Interval()->isEnabled());
    }
    {
        OrvEventRRuleDialog dialog(Parsed("FREQ=MONTHLY;BYDAY=-1FR;"));
        auto* monthly = dynamic_cast<OrvEventFreqMonthly*>(dialog.FrequencyGroup()->VisiblePanel());
        ASSERT_NE(monthly, nullptr);
        EXPECT_TRUE(monthly->ByWeekday()->isChecked());
        // The ordinal -1 of "-1FR" lands in the week-number box and FR in the weekday box, while
        // the day-of-month buttons are disabled because the weekday option is chosen.
        EXPECT_EQ(monthly->WeekNumber()->Value(), -1);
        EXPECT_EQ(monthly->Weekday()->Value(), ORV_FR);
        EXPECT_FALSE(monthly->Days()->isEnabled());
    }
    {
        OrvEventRRuleDialog dialog(Parsed("FREQ=WEEKLY;COUNT=12;"));
        EXPECT_TRUE(dialog.SpanGroup()->AfterCount()->isChecked());
        EXPECT_EQ(dialog.SpanGroup()->Count()->value(), 12);
        EXPECT_FALSE(dialog.SpanGroup()->Until()->isEnabled());
    }
    {
        OrvEventRRuleDialog dialog(Parsed("FREQ=WEEKLY;UNTIL=20270630T120000;"));
        EXPECT_TRUE(dialog.SpanGroup()->UntilDate()->isChecked());
        EXPECT_EQ(dialog.SpanGroup()->Until()->date(), QDate(2027, 6, 30));
    }
    {
        // A until date before 2000 counts as not set.
        OrvEventRRuleDialog dialog(Parsed("FREQ=WEEKLY;UNTIL=19991231T000000;"));
        EXPECT_TRUE(dialog.SpanGroup()->NoEnd()->isChecked());
    }
}

TEST(RRuleDialog, OkWithoutChangesWritesTheRuleShown)
{
    const char* rules[] = {
        "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH;",
        "FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR;",
        "FREQ=MONTHLY;INTERVAL=1;BYDAY=-1FR;COUNT=5;",
        "FREQ=MONTHLY;INTERVAL=2;BYMONTHDAY=1,15;",
        "FREQ=DAILY;INTERVAL=3;UNTIL=20280101T120000;",
    };
    // Each rule goes through the dialog twice: the first OK may put the rule into the dialog's own
    // form, the second must reproduce it exactly, and the checks against the parsed rule make sure
    // frequency, count, until year and the number of byDay entries survive the first pass.
    for (const char* text : rules) {
        OrvRRule shown = Parsed(text);
        OrvEventRRuleDialog dialog(shown);
        ASSERT_EQ(RunAndPress(dialog, dialog.OkButton()), ZAF_DIALOG_OK) << text;
        OrvEventRRuleDialog second(dialog.Rule());
        ASSERT_EQ(RunAndPress(second, second.OkButton()), ZAF_DIALOG_OK) << text;
        // Stable after the first pass, and nothing doubled.
        EXPECT_TRUE(second.Rule() == dialog.Rule()) << text << " -> " << second.Rule().Write();
        EXPECT_EQ(dialog.Rule().byDay.size(), shown.byDay.size()) << text;
        EXPECT_EQ(dialog.Rule().frequency, shown.frequency) << text;
        EXPECT_EQ(dialog.Rule().count, shown.count) << text;
        EXPECT_EQ(dialog.Rule().until.Year(), shown.until.Year()) << text;
    }
}

TEST(RRuleDialog, EndAtADateIsNoonAndCancelLeavesTheRule)
{
    OrvRRule rule = Parsed("FREQ=WEEKLY;BYDAY=SA;");
    OrvEventRRuleDialog dialog(rule);
    // Clicking the until choice enables the date box; the date picked is written with a fixed
    // 12:00:00 time, so 2027-03-01 becomes "20270301T120000".
    QTest::mouseClick(dialog.SpanGroup()->UntilDate(), Qt::LeftButton);
    dialog.SpanGroup()->Until()->setDate(QDate(2027, 3, 1));
    ASSERT_EQ(RunAndPress(dialog, dialog.OkButton()), ZAF_DIALOG_OK);
    EXPECT_EQ(dialog.Rule().until.Text(), "20270301T120000");

    OrvEventRRuleDialog cancelled(rule);
    // The frequency box is changed before Cancel, so the check below shows that Cancel returns
    // ZAF_DIALOG_CLOSE and leaves Rule() equal to the rule passed in despite the edit.
    cancelled.FrequencyGroup()->Frequency()->setCurrentIndex(0);
    EXPECT_EQ(RunAndPress(cancelled, cancelled.CancelButton()), ZAF_DIALOG_CLOSE);
    EXPECT_TRUE(cancelled.Rule() == rule);
}

TEST(RRuleDialog, YearlyRuleWithoutChoiceKeepsItsRecurrence)
{
    OrvRRule rule = Parsed("FREQ=YEARLY;INTERVAL=1;BYMONTH=5;");
    OrvEventRRuleDialog dialog(rule);
    // No panel is visible for a yearly rule, yet OK still writes the yearly frequency and keeps
    // byMonth {5}.
    EXPECT_EQ(dialog.FrequencyGroup()->VisiblePanel(), nullptr);
    ASSERT_EQ(RunAndPress(dialog, dialog.OkButton()), ZAF_DIALOG_OK);
    EXPECT_EQ(dialog.Rule().frequency, ORV_FREQ_YEARLY);
    EXPECT_EQ(dialog.Rule().byMonth, std::vector<int>{5});
}

TEST(RepeatingEventQuestion, RecordsTheChosenAnswer)
{
    // The commands 10108 and 10109 are passed as given; each case names which of the three buttons
    // is clicked, the Control() result expected and the Value() recorded, with 0 after Cancel.
    struct Case {
        int command;
        int button;  // 0 first, 1 second, 2 cancel
        int result, value;
    } cases[] = {
        {10108, 0, ZAF_DIALOG_OK, ORV_REPEAT_ONLY_THIS},
        {10108, 1, ZAF_DIALOG_OK, ORV_REPEAT_ALL},
        {10109, 0, ZAF_DIALOG_OK, ORV_REPEAT_ONLY_THIS},
        {10109, 2, ZAF_DIALOG_CLOSE, 0},
    };
    for (const Case& c : cases) {
        OrvRepeatingEventDialog dialog(c.command, "Salsa im Park");
        // The array order matches the button field of Case, so index 2 is always Cancel.
        QPushButton* buttons[] = {dialog.OnlyThisButton(), dialog.AllButton(), dialog.CancelButton()};
        EXPECT_EQ(RunAndPress(dialog, buttons[c.button]), c.result) << c.command << " " << c.button;
        EXPECT_EQ(dialog.Value(), c.value) << c.command << " " << c.button;
    }
}

// Installs a language library of the build for the texts that follow.
void UseLanguage(const char* file)
{
    // The library file is looked up in the test build directory named by ORV_TEST_BIN_DIR; Bind()
    // must return 0 before any text of that language is used.
    OrvInstallLanguage(new OrvLanguageLib(std::string(ORV_TEST_BIN_DIR) + "/" + file));
    ASSERT_EQ(OrvLanguage()->Bind(), 0) << file;
}

TEST(RRuleSummary, RulesInWordsInBothLanguages)
{
    struct Case {
        const char* rule;
        const char* german;
        const char* english;
    } cases[] = {
        {"FREQ=MONTHLY;BYDAY=2TU;COUNT=10", "Jeden 2. Dienstag im Monat, 10 Mal",
         "Every 2nd Tuesday of the month, 10 times"},
        {"FREQ=MONTHLY;INTERVAL=2;BYDAY=1MO", "Jeden 1. Montag im Monat, alle 2 Monate",
         "Every 1st Monday of the month, every 2 months"},
        {"FREQ=MONTHLY;BYDAY=-1FR;UNTIL=20271231T120000", "Jeden letzten Freitag im Monat, bis 31. Dezember 2027",
         "Every last Friday of the month, until 31 December 2027"},
        {"FREQ=MONTHLY;INTERVAL=3;BYMONTHDAY=1,15", "Alle 3 Monate an den Tagen 1 und 15",
         "Every 3 months on days 1 and 15"},
        {"FREQ=MONTHLY;BYMONTHDAY=28", "Jeden Monat am Tag 28", "Every month on day 28"},
        {"FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH", "Alle 2 Wochen am Montag und Donnerstag",
         "Every 2 weeks on Monday and Thursday"},
        {"FREQ=WEEKLY;BYDAY=FR,MO,WE", "Jede Woche am Montag, Mittwoch und Freitag",
         "Every week on Monday, Wednesday and Friday"},
        {"FREQ=DAILY;INTERVAL=3;COUNT=1", "Alle 3 Tage, einmal", "Every 3 days, once"},
        {"FREQ=DAILY", "Jeden Tag", "Every day"},
        {"FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR", "Jeden Werktag", "Every weekday"},
        // Rules of other programs, in words.
        {"FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13", "Jeden Freitag, den 13.", "Every Friday the 13th"},
        {"FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1", "Am letzten Werktag im Monat",
         "On the last weekday of the month"},
        {"FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=1;COUNT=4", "Am ersten Werktag im Monat, 4 Mal",
         "On the first weekday of the month, 4 times"},
        {"FREQ=MONTHLY;BYDAY=2TU;BYMONTH=3,6,9", "Jeden 2. Dienstag im Monat im März, Juni und September",
         "Every 2nd Tuesday of the month in March, June and September"},
        // Parts without words: the rule as text.
        {"FREQ=YEARLY;BYWEEKNO=20;BYDAY=MO", "Regel: FREQ=YEARLY;BYDAY=MO;BYWEEKNO=20",
         "Rule: FREQ=YEARLY;BYDAY=MO;BYWEEKNO=20"},
        {"FREQ=DAILY;BYHOUR=9,18;COUNT=4", "Regel: FREQ=DAILY;COUNT=4;BYHOUR=9,18", "Rule: FREQ=DAILY;COUNT=4;BYHOUR=9,18"},
    };
    // English runs first and German second, so the test ends with German installed, as the other
    // language tests below also restore at their end.
    for (const char* language : {"lang_en.so", "lang_de.so"}) {
        UseLanguage(language);
        const bool german = std::string(language) == "lang_de.so";
        for (const Case& c : cases) {
            // Each summary is checked twice, once from OrvRRuleSummary and once from the dialog's
            // label, so both paths must produce the same words; "FR,MO,WE" shows that weekdays are
            // spoken in week order, Monday first, whatever their order in the rule, and rules with
            // parts that have no words fall back to the prefixed rule text, whose parts come out
            // in the order Write() puts them, e.g. BYDAY before BYWEEKNO.
            const OrvRRule rule = Parsed(c.rule);
            const QString expected = QString::fromUtf8(german ? c.german : c.english);
            EXPECT_EQ(OrvRRuleSummary(rule), expected) << c.rule;
            // The dialog shows the same, also for a rule its pages show in
            // part only.
            OrvEventRRuleDialog dialog(rule);
            EXPECT_EQ(dialog.SummaryLabel()->text(), expected) << c.rule;
        }
        // A rule without frequency has nothing to say.
        EXPECT_TRUE(OrvRRuleSummary(OrvRRule()).isEmpty());
    }
}

TEST(RRuleSummary, FollowsTheControls)
{
    UseLanguage("lang_en.so");
    const QDate tuesday(2027, 5, 11);
    // Qt numbers Monday as 1, so 2 confirms that 2027-05-11 is a Tuesday; the dialog presses that
    // weekday for a new rule, giving "Every week on Tuesday".
    ASSERT_EQ(tuesday.dayOfWeek(), 2);
    OrvEventRRuleDialog dialog(OrvRRule(), nullptr, tuesday);
    QLabel* summary = dialog.SummaryLabel();
    EXPECT_EQ(summary->text(), "Every week on Tuesday");
    auto* weekly = dynamic_cast<OrvEventFreqWeekly*>(dialog.FrequencyGroup()->VisiblePanel());
    ASSERT_NE(weekly, nullptr);
    QTest::mouseClick(weekly->Days()->Button(ORV_FR), Qt::LeftButton);
    weekly->Interval()->setValue(3);
    // The label is updated by the controls themselves, without OK: pressing FR and setting the
    // interval to 3 turns the text into "Every 3 weeks on Tuesday and Friday".
    EXPECT_EQ(summary->text(), "Every 3 weeks on Tuesday and Friday");

    Choose(dialog.FrequencyGroup()->Frequency(), ORV_FREQ_MONTHLY);
    auto* monthly = dynamic_cast<OrvEventFreqMonthly*>(dialog.FrequencyGroup()->VisiblePanel());
    ASSERT_NE(monthly, nullptr);
    Choose(monthly->WeekNumber(), 2);
    Choose(monthly->Weekday(), ORV_TU);
    EXPECT_EQ(summary->text(), "Every 2nd Tuesday of the month");
    // The end choice lives in the span group, outside the panels, so ", 10 times" is also appended
    // after switching back to the weekly panel.
    dialog.SpanGroup()->AfterCount()->setChecked(true);
    dialog.SpanGroup()->Count()->setValue(10);
    EXPECT_EQ(summary->text(), "Every 2nd Tuesday of the month, 10 times");
    // Back to the weekly panel: its entries and its words return.
    Choose(dialog.FrequencyGroup()->Frequency(), ORV_FREQ_WEEKLY);
    EXPECT_EQ(summary->text(), "Every 3 weeks on Tuesday and Friday, 10 times");
    UseLanguage("lang_de.so");
}

TEST(RRuleDialog, NewWeeklyRuleStartsOnTheWeekdayOfTheFirstDay)
{
    // A week of start dates, Monday 2027-05-10 to Sunday 2027-05-16.
    for (int offset = 0; offset < 7; ++offset) {
        const QDate start = QDate(2027, 5, 10).addDays(offset);
        OrvEventRRuleDialog dialog(OrvRRule(), nullptr, start);
        auto* weekly = dynamic_cast<OrvEventFreqWeekly*>(dialog.FrequencyGroup()->VisiblePanel());
        ASSERT_NE(weekly, nullptr);
        // The day buttons use 1 for Monday up to 7 for Sunday, as QDate::dayOfWeek does: offset 3
        // is 2027-05-13, a Thursday, so only button 4 is pressed and the written byDay is {0, 4}.
        EXPECT_EQ(weekly->Days()->Pressed(), std::vector<int>{offset + 1}) << start.toString().toStdString();
        ASSERT_EQ(RunAndPress(dialog, dialog.OkButton()), ZAF_DIALOG_OK);
        ASSERT_EQ(dialog.Rule().byDay.size(), 1u);
        EXPECT_EQ(dialog.Rule().byDay[0], (OrvRRule::DayEntry{0, offset + 1}));
    }
    // A rule with weekdays of its own keeps them; without a first day
    // nothing is pressed.
    OrvEventRRuleDialog own(Parsed("FREQ=WEEKLY;BYDAY=SA"), nullptr, QDate(2027, 5, 10));
    EXPECT_EQ(dynamic_cast<OrvEventFreqWeekly*>(own.FrequencyGroup()->VisiblePanel())->Days()->Pressed(),
              std::vector<int>{ORV_SA});
    // Braces are needed here, because with parentheses this line would declare a function rather
    // than a dialog.
    OrvEventRRuleDialog none{OrvRRule()};
    EXPECT_TRUE(dynamic_cast<OrvEventFreqWeekly*>(none.FrequencyGroup()->VisiblePanel())->Days()->Pressed().empty());
    // Choosing weekly later, from the daily panel, starts on that day too.
    OrvEventRRuleDialog later(Parsed("FREQ=DAILY"), nullptr, QDate(2027, 5, 13));
    // The first day is remembered by the dialog: switching from daily to weekly presses Thursday
    // for 2027-05-13 as well.
    Choose(later.FrequencyGroup()->Frequency(), ORV_FREQ_WEEKLY);
    EXPECT_EQ(dynamic_cast<OrvEventFreqWeekly*>(later.FrequencyGroup()->VisiblePanel())->Days()->Pressed(),
              std::vector<int>{ORV_TH});
}

}  // namespace

namespace {

// findChildren searches the whole widget tree below the panel, so the list holds the texts of
// nested labels and buttons too, labels first.
QStringList PanelTexts(QWidget* panel)
{
    QStringList texts;
    for (QLabel* l : panel->findChildren<QLabel*>()) texts << l->text();
    for (QAbstractButton* b : panel->findChildren<QAbstractButton*>()) texts << b->text();
    return texts;
}

}  // namespace

// "Jeden 1 Tag" was "Jeden 2 Tag": the words follow the number, in each
// language's grammar.
TEST(RRuleDialog, IntervalWordsFollowTheNumber)
{
    struct Case {
        const char* language;
        const char* rule;
        int interval;
        QStringList words;
    } cases[] = {
        {"lang_de.so", "FREQ=DAILY", 1, {"Jeden", "Tag"}},
        {"lang_de.so", "FREQ=DAILY", 3, {"Alle", "Tage"}},
        {"lang_de.so", "FREQ=WEEKLY", 1, {"Jede", "Woche"}},
        {"lang_de.so", "FREQ=WEEKLY", 2, {"Alle", "Wochen"}},
        {"lang_de.so", "FREQ=MONTHLY", 1, {"Jeden", "Monat"}},
        {"lang_de.so", "FREQ=MONTHLY", 6, {"Alle", "Monate"}},
        {"lang_en.so", "FREQ=DAILY", 1, {"Every", "day"}},
        {"lang_en.so", "FREQ=WEEKLY", 2, {"Every", "weeks"}},
        {"lang_en.so", "FREQ=MONTHLY", 1, {"Every", "month"}},
    };
    for (const Case& c : cases) {
        UseLanguage(c.language);
        OrvRRule rule;
        rule.Parse(c.rule);
        // The panel is built on its own, without a dialog, and the unique_ptr deletes it at the
        // end of each case.
        std::unique_ptr<QWidget> panel;
        QSpinBox* spin = nullptr;
        if (rule.frequency == ORV_FREQ_DAILY) {
            auto* p = new OrvEventFreqDaily(rule);
            spin = p->Interval();
            panel.reset(p);
        } else if (rule.frequency == ORV_FREQ_WEEKLY) {
            auto* p = new OrvEventFreqWeekly(rule);
            spin = p->Interval();
            panel.reset(p);
        } else {
            auto* p = new OrvEventFreqMonthly(rule);
            spin = p->Interval();
            panel.reset(p);
        }
        // Set as the user does; the words change with the number.
        spin->setValue(c.interval == 1 ? 2 : 1);
        spin->setValue(c.interval);
        const QStringList texts = PanelTexts(panel.get());
        for (const QString& word : c.words)
            EXPECT_TRUE(texts.contains(word)) << c.language << " " << c.rule << " " << c.interval << ": "
                                              << texts.join(QLatin1Char('|')).toStdString();
    }
    UseLanguage("lang_de.so");
}

// A rule the pages cannot show whole goes back unchanged when the user
// changes nothing, and says so; a change on the pages writes what they show.
TEST(RRuleDialog, RuleShownInPartIsKeptUnlessChanged)
{
    // The notes and texts checked here are German, but only the object name "partlyShown" is
    // looked up, so the language matters only for consistency with the other tests.
    UseLanguage("lang_de.so");
    const char* rules[] = {"FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13", "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1",
                           "FREQ=YEARLY;BYMONTH=3,6;BYMONTHDAY=1", "FREQ=YEARLY;BYWEEKNO=20;BYDAY=MO;COUNT=3",
                           "FREQ=DAILY;BYHOUR=9,18"};
    for (const char* text : rules) {
        SCOPED_TRACE(text);
        const OrvRRule rule = Parsed(text);
        {
            OrvEventRRuleDialog dialog(rule);
            // Each of these rules has parts the pages cannot show, such as BYSETPOS, BYWEEKNO or
            // BYHOUR, so the dialog adds the label named "partlyShown".
            EXPECT_NE(dialog.findChild<QLabel*>(QStringLiteral("partlyShown")), nullptr);
            QTimer::singleShot(0, &dialog, [&dialog]() { QTest::mouseClick(dialog.OkButton(), Qt::LeftButton); });
            ASSERT_EQ(dialog.Control(), ZAF_DIALOG_OK);
            EXPECT_TRUE(dialog.Rule() == rule) << dialog.Rule().Write();
        }
        {
            OrvEventRRuleDialog dialog(rule);
            // A limit chosen anew is a change.
            dialog.SpanGroup()->AfterCount()->setChecked(true);
            // Adding 7 always gives a count different from the rule's own: 0 becomes 7 for rules
            // without COUNT, and COUNT=3 becomes 10.
            dialog.SpanGroup()->Count()->setValue(rule.count + 7);
            QTimer::singleShot(0, &dialog, [&dialog]() { QTest::mouseClick(dialog.OkButton(), Qt::LeftButton); });
            ASSERT_EQ(dialog.Control(), ZAF_DIALOG_OK);
            // After the change, OK writes what the pages show instead of the original rule, so the
            // result must differ from it.
            EXPECT_FALSE(dialog.Rule() == rule) << "the change was not written";
        }
    }
    // A rule the pages show whole gets no note.
    OrvEventRRuleDialog plain(Parsed("FREQ=WEEKLY;BYDAY=MO"));
    EXPECT_EQ(plain.findChild<QLabel*>(QStringLiteral("partlyShown")), nullptr);
}

// The monthly page chooses months: "every 2nd Tuesday, in March, June and
// September" is made with three buttons, and opens with them pressed.
TEST(RRuleDialog, MonthlyRuleInChosenMonths)
{
    UseLanguage("lang_de.so");
    OrvRRule made;
    {
        OrvEventRRuleDialog dialog(Parsed("FREQ=MONTHLY;BYDAY=2TU"));
        auto* monthly = dialog.findChild<OrvEventFreqMonthly*>();
        ASSERT_NE(monthly, nullptr);
        // Months are numbered 1 to 12 and each click toggles one month button; three clicks choose
        // March, June and September, and the summary follows at once.
        for (int m : {3, 6, 9}) monthly->MonthButton(m)->click();
        EXPECT_EQ(dialog.SummaryLabel()->text(), QString::fromUtf8("Jeden 2. Dienstag im Monat im März, Juni und September"));
        QTimer::singleShot(0, &dialog, [&dialog]() { QTest::mouseClick(dialog.OkButton(), Qt::LeftButton); });
        ASSERT_EQ(dialog.Control(), ZAF_DIALOG_OK);
        made = dialog.Rule();
    }
    EXPECT_EQ(made.byMonth, (std::vector<int>{3, 6, 9}));
    ASSERT_EQ(made.byDay.size(), 1u);
    // The ordinal 2 of "2TU" is kept in the first member of the single byDay entry next to the
    // chosen months.
    EXPECT_EQ(made.byDay.front().first, 2);
    OrvEventRRuleDialog again(made);
    auto* monthly = again.findChild<OrvEventFreqMonthly*>();
    ASSERT_NE(monthly, nullptr);
    // Reopening the written rule presses exactly the three chosen months, and since the monthly
    // page can show BYMONTH whole, no partly-shown note appears.
    for (int m = 1; m <= 12; ++m) EXPECT_EQ(monthly->MonthButton(m)->isChecked(), m == 3 || m == 6 || m == 9) << m;
    EXPECT_EQ(again.findChild<QLabel*>(QStringLiteral("partlyShown")), nullptr);
}
