// The window layer: command events to handlers, broadcast order and
// safety, the code-page aware line edit and the change tracker.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QKeyEvent>

#include "AppGuiFixture.h"
#include "platform/qt/OrvChangeTracker.h"
#include "platform/qt/OrvLineEdit.h"
#include "platform/qt/OrvQtEvent.h"
#include "platform/qt/OrvQtText.h"

namespace {

// Stands in for a window: it records each event it receives, notes itself in the shared order list
// when given one, runs the optional onEvent hook, and returns the event's type, so a sender's
// result shows which handler answered.
class Handler : public QWidget, public OrvEventHandler {
public:
    explicit Handler(QWidget* parent = nullptr, std::vector<Handler*>* order = nullptr) : QWidget(parent), order_(order) {}
    int Event(const OrvEvent& event) override
    {
        received.push_back(event);
        if (order_) order_->push_back(this);
        if (onEvent) onEvent(event);
        return event.type;
    }
    std::vector<OrvEvent> received;
    std::function<void(const OrvEvent&)> onEvent;

private:
    // Not owned; null means the handler notes no order.
    std::vector<Handler*>* order_;
};

TEST(QtEvents, SendPostAndCommands)
{
    Handler target;
    int payload = 0;
    // The handler's return value, the type 10125, comes back to the sender, and value and data
    // arrive unchanged.
    EXPECT_EQ(OrvSendEvent(&target, OrvEvent(10125, 3, &payload)), 10125);
    ASSERT_EQ(target.received.size(), 1u);
    EXPECT_EQ(target.received[0].value, 3);
    EXPECT_EQ(target.received[0].data, &payload);
    QObject plain;
    // A plain QObject is no OrvEventHandler, so like a null target it yields 0.
    EXPECT_EQ(OrvSendEvent(&plain, OrvEvent(10125)), 0);
    EXPECT_EQ(OrvSendEvent(nullptr, OrvEvent(10125)), 0);

    // A posted event arrives from the loop, after what was already queued.
    OrvPostEvent(&target, OrvEvent(10001));
    OrvPostEvent(&target, OrvEvent(10002));
    // Posted events wait in the queue, so only the sent event has arrived yet.
    EXPECT_EQ(target.received.size(), 1u);
    // Delivers the queue in posting order, giving 10001 before 10002.
    QApplication::sendPostedEvents();
    QApplication::processEvents();
    ASSERT_EQ(target.received.size(), 3u);
    EXPECT_EQ(target.received[1].type, 10001);
    EXPECT_EQ(target.received[2].type, 10002);

    // A target destroyed before the loop runs gets nothing (and nothing
    // crashes).
    auto* gone = new Handler;
    OrvPostEvent(gone, OrvEvent(10003));
    // Deleting before the queue runs must drop the pending 10003 instead of delivering to freed
    // memory.
    delete gone;
    QApplication::sendPostedEvents();

    QMenu menu;
    // The action carries the whole event, so triggering it hands over type, value 6 and the
    // payload pointer as the fourth received event.
    QAction* action = OrvAddCommand(&menu, QStringLiteral("Neu"), &target, OrvEvent(10107, 6, &payload));
    EXPECT_EQ(OrvCommandOf(action).type, 10107);
    action->trigger();
    ASSERT_EQ(target.received.size(), 4u);
    EXPECT_EQ(target.received[3].type, 10107);
    EXPECT_EQ(target.received[3].value, 6);
    EXPECT_EQ(target.received[3].data, &payload);
    QPushButton button;
    OrvConnectCommand(&button, &target, OrvEvent(10204));
    button.click();
    EXPECT_EQ(target.received.back().type, 10204);
}

TEST(QtEvents, BroadcastReachesWindowsBeforeTheirChildren)
{
    std::vector<Handler*> order;
    Handler top(nullptr, &order);
    auto* child = new Handler(&top, &order);
    auto* grandChild = new Handler(child, &order);
    auto* doomed = new Handler(&top, &order);
    // A handler that destroys a sibling while the broadcast runs.
    child->onEvent = [&](const OrvEvent&) { delete doomed; doomed = nullptr; };
    const int reached = OrvBroadcastEvent(OrvEvent(10125));
    // At least the three handlers that survive are reached; the deleted sibling may or may not be.
    EXPECT_GE(reached, 3);
    ASSERT_GE(order.size(), 3u);
    // The index in the order list, or the list's size for a handler never reached.
    const auto pos = [&](Handler* h) { return std::find(order.begin(), order.end(), h) - order.begin(); };
    EXPECT_LT(pos(&top), pos(child));
    EXPECT_LT(pos(child), pos(grandChild));
    EXPECT_EQ(doomed, nullptr);
}

TEST(QtEvents, IdentifiersFindChildrenAndParents)
{
    QWidget top;
    auto* middle = new QWidget(&top);
    auto* leaf = new QWidget(middle);
    OrvSetClassID(&top, 10002);
    // The class ID marks the window and the object ID the leaf; both lookups must pass through the
    // unmarked middle widget.
    OrvSetObjectID(leaf, 10012);
    EXPECT_EQ(OrvFindChild(&top, 10012), leaf);
    EXPECT_EQ(OrvFindChild(&top, 4711), nullptr);
    EXPECT_EQ(OrvFindParent(leaf, 10002), &top);
    EXPECT_EQ(OrvFindParent(leaf, 4711), nullptr);
}

TEST(LineEdit, TakesEveryCharacterAndHandsOverUtf8)
{
    const char* cases[] = {"Grüße", "Preis 5 €", "„Zitat“ – typographisch", "DJ Łukasz", "Şahin", "Dvořák",
                           "Ελληνικά", "Москва 2", "東京 2005", "Salsa 💃", "👩‍👩‍👧", "1️⃣", ""};
    for (const char* utf8 : cases) {
        OrvLineEdit edit;
        edit.show();
        // Typed as a keyboard or an input method delivers them: one event
        // per character, a surrogate pair or a joined sequence at once.
        const QString text = QString::fromUtf8(utf8);
        for (qsizetype i = 0; i < text.size();) {
            const qsizetype n = text.at(i).isHighSurrogate() ? 2 : 1;
            // Key code 0 leaves the text as the only input the edit can use.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text.mid(i, n));
            QApplication::sendEvent(&edit, &press);
            i += n;
        }
        EXPECT_EQ(edit.text(), text) << utf8;
        // The bytes must round-trip exactly; the empty case sends no events and must give an empty
        // string.
        EXPECT_EQ(edit.Utf8(), std::string(utf8));
        OrvLineEdit shown;
        shown.SetUtf8(std::string(utf8));
        EXPECT_EQ(shown.text(), text) << utf8;
    }
}

TEST(ChangeTracker, WritesBackOnlyChangedFields)
{
    QLineEdit name;
    QCheckBox flag;
    QComboBox choice;
    choice.addItems({QStringLiteral("a"), QStringLiteral("b")});
    QSpinBox count;
    name.setText(QStringLiteral("Salsa"));
    OrvChangeTracker tracker;
    // Each field's value at this point is the one later values are compared with.
    for (QWidget* field : std::initializer_list<QWidget*>{&name, &flag, &choice, &count}) tracker.Track(field);
    EXPECT_FALSE(tracker.AnyChanged());

    name.setText(QStringLiteral("Tango"));
    choice.setCurrentIndex(1);
    count.setValue(3);
    // Back at its starting value, the spin box counts as unchanged, so with the untouched check
    // box only name and choice are written: 2.
    count.setValue(0);   // changed and changed back
    int written = 0;
    for (QWidget* field : std::initializer_list<QWidget*>{&name, &flag, &choice, &count})
        tracker.WriteBack(field, [&]() { ++written; });
    EXPECT_EQ(written, 2);
    EXPECT_TRUE(tracker.Changed(&name));
    EXPECT_FALSE(tracker.Changed(&flag));
    EXPECT_FALSE(tracker.Changed(&count));
    QLineEdit untracked;
    // A field never tracked never counts as changed.
    EXPECT_FALSE(tracker.Changed(&untracked));
    // After Reset no field counts as changed.
    tracker.Reset();
    EXPECT_FALSE(tracker.AnyChanged());
}

}  // namespace
