// One language in every window: the main window and each window its
// commands open show no word that only the other language has. The words
// of each language are those of the language libraries' table; demo data
// and proper names are allowed.
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTabBar>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <fstream>
#include <set>

#include "OrvMainWindow.h"
#include "PortalAppFixture.h"
#include "app/OrvLanguageLib.h"
#include "model/OrvCalendar.h"

namespace {

const QRegularExpression kWord(QStringLiteral("[\\p{L}]{4,}"));

std::set<QString> WordsOf(QString text)
{
    // Access key marks split a caption's words ("Ü&bertragung").
    text.remove(QLatin1Char('&'));
    std::set<QString> words;
    for (auto it = kWord.globalMatch(text); it.hasNext();) {
        const QString word = it.next().captured();
        // Method names of the portal ("GetCalendar") are no words.
        if (word.mid(1) != word.mid(1).toLower()) continue;
        words.insert(word.toLower());
    }
    return words;
}

// Words that only German texts, and words that only English texts of the
// table have.
struct LanguageWords {
    std::set<QString> germanOnly, englishOnly;
};

LanguageWords TableWords()
{
    std::ifstream in(ORV_TEST_TEXTS_TSV);
    std::set<QString> german, english;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const QStringList cols = QString::fromStdString(line).split(QLatin1Char('\t'));
        if (cols.size() != 3) continue;
        for (const QString& w : WordsOf(cols[1])) german.insert(w);
        for (const QString& w : WordsOf(cols[2])) english.insert(w);
    }
    LanguageWords words;
    for (const QString& w : german)
        if (!english.count(w)) words.germanOnly.insert(w);
    for (const QString& w : english)
        if (!german.count(w)) words.englishOnly.insert(w);
    return words;
}

// Every text a window shows as part of the interface: titles, labels,
// buttons, tabs, headers, menus, choices, tips and placeholders.
// A menu's entries, as a user opening it sees them (menus fill themselves
// when they open).
void MenuTexts(QMenu* menu, QStringList& texts, int depth = 0)
{
    emit menu->aboutToShow();
    for (QAction* a : menu->actions()) {
        texts << a->text() << a->toolTip();
        if (a->menu() && depth < 4) MenuTexts(a->menu(), texts, depth + 1);
    }
}

void InterfaceTexts(QWidget* top, QStringList& texts)
{
    texts << top->windowTitle();
    QList<QWidget*> widgets = top->findChildren<QWidget*>();
    widgets << top;
    for (QWidget* w : widgets) {
        // The month table's entries show the events' own titles.
        if (w->inherits("OrvCalendarTableEvent")) continue;
        if (!w->toolTip().isEmpty()) texts << w->toolTip();
        if (auto* l = qobject_cast<QLabel*>(w)) texts << l->text();
        if (auto* b = qobject_cast<QAbstractButton*>(w)) texts << b->text();
        if (auto* g = qobject_cast<QGroupBox*>(w)) texts << g->title();
        if (auto* e = qobject_cast<QLineEdit*>(w)) texts << e->placeholderText();
        if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) texts << s->specialValueText();
        if (auto* t = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < t->count(); ++i) texts << t->tabText(i) << t->tabToolTip(i);
        if (auto* c = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i) texts << c->itemText(i);
        if (auto* t = qobject_cast<QTableWidget*>(w))
            for (int i = 0; i < t->columnCount(); ++i)
                if (t->horizontalHeaderItem(i)) texts << t->horizontalHeaderItem(i)->text();
        if (auto* t = qobject_cast<QTreeWidget*>(w))
            for (int i = 0; i < t->columnCount(); ++i) texts << t->headerItem()->text(i);
        // Lists the program writes itself, such as the request log.
        if (auto* v = qobject_cast<QTableView*>(w); v && !qobject_cast<QTableWidget*>(w) && v->model())
            for (int r = 0; r < v->model()->rowCount(); ++r)
                for (int c = 0; c < v->model()->columnCount(); ++c)
                    texts << v->model()->data(v->model()->index(r, c)).toString();
        if (auto* h = qobject_cast<QHeaderView*>(w); h && h->model())
            for (int i = 0; i < h->count(); ++i)
                texts << h->model()->headerData(i, h->orientation()).toString();
    }
    if (auto* main = qobject_cast<QMainWindow*>(top))
        for (QAction* a : main->menuBar()->actions()) {
            texts << a->text();
            if (a->menu()) MenuTexts(a->menu(), texts);
        }
}

class OneLanguageTest : public PortalAppFixture, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        PrepareWithPortal("", "CheckForUpdatesOnStart=0\n", kScenesAndProfile);
        if (HasFatalFailure()) return;
        config_->SetValue(ORVCFG_APPLICATIONLANGUAGE, std::to_string(GetParam()).c_str());
        OrvLoadLanguage();
        OrvMessageWindow::SetTestMode(true);
        window = StartWithDemoCalendar();
    }
    void TearDown() override
    {
        window.reset();
        PortalAppFixture::TearDown();
    }
    std::unique_ptr<OrvMainWindow> window;
};

TEST_P(OneLanguageTest, NoWindowShowsTheOtherLanguage)
{
    if (HasFailure()) return;
    const bool english = GetParam() == 2057;
    ASSERT_EQ(OrvLanguage()->GetLanguageID(), GetParam());
    const LanguageWords table = TableWords();
    ASSERT_GT(table.germanOnly.size(), 100u) << "the table of texts was not read";
    const std::set<QString>& foreign = english ? table.germanOnly : table.englishOnly;
    // Proper names, and words of the demo data (event titles, person and
    // calendar names) that the windows show as they are.
    const std::set<QString> allowed = {QStringLiteral("orvcalendar"), QStringLiteral("salsa"), QStringLiteral("bachata"),
                                       QStringLiteral("latin"), QStringLiteral("berlin"), QStringLiteral("demo"),
                                       QStringLiteral("fremd"), QStringLiteral("club"), QStringLiteral("events"),
                                       QStringLiteral("termine"),
                                       QString::fromUtf8("übungsabend"),
                                       // the portal method the request log names
                                       QStringLiteral("login")};

    // Pictures of the main window in this language, with the request log
    // open, for a look by eye.
    window->Event(OrvEvent(ORV_CMD_TOGGLE_BOTTOM));
    QDir().mkpath(QStringLiteral(ORV_TEST_SCREENSHOTS));
    for (const QSize size : {QSize(1180, 780), QSize(640, 420)}) {
        window->resize(size);
        for (int i = 0; i < 6; ++i) QApplication::processEvents();
        window->grab().save(QStringLiteral(ORV_TEST_SCREENSHOTS "/main_%1_%2x%3.png")
                                .arg(english ? QStringLiteral("en") : QStringLiteral("de"))
                                .arg(size.width())
                                .arg(size.height()));
    }

    // The main window, then each window a command opens.
    std::vector<std::pair<std::string, QStringList>> windows;
    QStringList mainTexts;
    InterfaceTexts(window.get(), mainTexts);
    windows.emplace_back("main window", mainTexts);
    OrvEventDate* single = nullptr;
    OrvEventDateList& list = window->Calendar()->occurrences;
    for (int i = 0; i < list.Count() && !single; ++i)
        if (list.Item(i)->event->rrule->frequency == 0) single = list.Item(i);
    ASSERT_NE(single, nullptr);
    const struct {
        int command;
        bool withDate;
    } commands[] = {{10137, false}, {10107, false}, {10108, true}, {10136, false}, {10156, false}, {10155, true},
                    {10166, false}};
    for (const auto& c : commands) {
        QStringList texts;
        std::string name;
        QTimer timer;
        timer.setInterval(30);
        int ticks = 0;
        QObject::connect(&timer, &QTimer::timeout, [&]() {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible() || ++ticks < 5) return;
            name = dialog->metaObject()->className();
            InterfaceTexts(dialog, texts);
            dialog->reject();
        });
        timer.start();
        window->Event(OrvEvent(c.command, 0, c.withDate ? single : nullptr));
        timer.stop();
        EXPECT_FALSE(name.empty()) << "command " << c.command << " opened no window";
        windows.emplace_back(name, texts);
    }

    for (const auto& [name, texts] : windows)
        for (const QString& text : texts)
            for (const QString& word : WordsOf(text))
                if (foreign.count(word) && !allowed.count(word))
                    ADD_FAILURE() << (english ? "German" : "English") << " word \"" << word.toStdString()
                                  << "\" in " << name << ": " << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, OneLanguageTest, ::testing::Values(2057, 1031),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 2057 ? std::string("English") : std::string("German");
                         });

}  // namespace
