// The pages of the event wizard and the sub-windows of its Start page.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QTime>
#include <QWidget>

#include <vector>

#include "views/editors/OrvEventWizard.h"

// Only pointers to these types are held below, so forward declarations are enough, and their Qt
// headers are needed only where the widgets are built.
class QCheckBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QScrollArea;
class QTimeEdit;
class QVBoxLayout;
class OrvLineEdit;

// Description field: while the login is restricted, refuses more than 600
// characters.
class OrvDescriptionEdit;

// A time of day ("HH:mm") that may be left empty: an empty field is a time
// that is not set, which a time box cannot show.
class OrvTimeField : public QLineEdit {
    Q_OBJECT
public:
    explicit OrvTimeField(QWidget* parent = nullptr);
    // Invalid while the field is empty.
    QTime time() const { return time_; }
    void setTime(const QTime& time);
    // The time a text gives: "H", "HH", "H:mm", "HH:mm", "HHmm"; empty text
    // gives an invalid time, ok false for text that is no time.
    static QTime Parse(const QString& text, bool* ok);

signals:
    void timeChanged(const QTime& time);

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    void Edited(const QString& text);
    void Finish();
    // Backs time(); an invalid QTime stands for an empty field, so test isValid() to tell a set
    // time from none rather than comparing with midnight.
    QTime time_;
};

// Start, end and recurrence of the working copy.
class OrvTimeFields : public QWidget {
    Q_OBJECT
public:
    OrvTimeFields(OrvEventWizard* wizard, QWidget* parent);
    void Reload();
    // The accessors return the child editors themselves, not copies, so a caller that changes one
    // changes what this widget shows.
    QDateEdit* StartDate() const { return startDate_; }
    OrvTimeField* StartTime() const { return startTime_; }
    QDateEdit* EndDate() const { return endDate_; }
    OrvTimeField* EndTime() const { return endTime_; }
    QComboBox* Frequency() const { return frequency_; }

private:
    void Changed(bool start);
    void FrequencyChosen();
    OrvEventWizard* wizard_;
    QDateEdit* startDate_;
    OrvTimeField* startTime_;
    QDateEdit* endDate_;
    OrvTimeField* endTime_;
    QComboBox* frequency_;
    bool loading_ = false;
};

// Name and address of one person with new, edit and delete buttons.
class OrvPersonFields : public QWidget {
    Q_OBJECT
public:
    // location: true for the event's location, false for the first
    // organizer.
    OrvPersonFields(OrvEventWizard* wizard, bool location, QWidget* parent);
    void Reload();
    QPushButton* NewButton() const { return new_; }
    QPushButton* EditButton() const { return edit_; }
    QPushButton* DeleteButton() const { return delete_; }
    // rooms_ starts as nullptr and stays null unless the constructor builds the box, so Rooms()
    // may return null.
    QComboBox* Rooms() const { return rooms_; }
    QLabel* NameLabel() const { return name_; }

private:
    void Choose(bool replace);
    void Clear();
    OrvEventWizard* wizard_;
    bool location_;
    QLabel* name_;
    QLabel* address_;
    QPushButton* new_;
    QPushButton* edit_;
    QPushButton* delete_;
    QComboBox* rooms_ = nullptr;
    bool loading_ = false;
};

// Prices, free admission and (optionally) units and minutes.
class OrvCostFields : public QWidget {
    Q_OBJECT
public:
    OrvCostFields(OrvEventWizard* wizard, bool allPrices, bool unitsAndMinutes, QWidget* parent);
    void Reload();
    // n counts from 1: Price(1) is prices_[0] and Price(3) is prices_[2], so only 1 to 3 are
    // valid, and an entry the constructor leaves unset is still null.
    QDoubleSpinBox* Price(int n) const { return prices_[n - 1]; }
    QCheckBox* Free() const { return free_; }
    // units_ and minutes_ start as nullptr and stay null unless the constructor builds them, so
    // check both results before use.
    QSpinBox* Units() const { return units_; }
    QSpinBox* Minutes() const { return minutes_; }

private:
    OrvEventWizard* wizard_;
    QDoubleSpinBox* prices_[3] = {nullptr, nullptr, nullptr};
    QCheckBox* free_;
    QSpinBox* units_ = nullptr;
    QSpinBox* minutes_ = nullptr;
    bool loading_ = false;
};

// A two-column table of rows (programme or cost table) with add and delete.
class OrvRowTable : public QWidget {
    Q_OBJECT
public:
    using Rows = std::vector<std::pair<std::string, std::string>>;
    // rows is held by reference, not copied, so the vector passed in must outlive this widget.
    OrvRowTable(Rows& rows, QWidget* parent);
    void Reload();
    QTableWidget* Table() const { return table_; }
    QPushButton* AddButton() const { return add_; }
    QPushButton* DeleteButton() const { return delete_; }

private:
    Rows& rows_;
    QTableWidget* table_;
    QPushButton* add_;
    QPushButton* delete_;
    bool loading_ = false;
};

// One image or download slot, named "%s_%02d" from its kind and number.
class OrvFileSlot : public QWidget {
    Q_OBJECT
public:
    // The slot's name joins kind and number: kind "image" with number 3 gives "image_03", and
    // number 12 gives "image_12".
    OrvFileSlot(OrvEventWizard* wizard, bool download, const char* kind, int number, QWidget* parent);
    void Reload();
    // Gives the slot a local file (as the choose button does).
    void SetFile(const std::string& path);
    void ClearFile();
    const std::string& Name() const { return name_; }
    QLabel* Preview() const { return preview_; }
    OrvLineEdit* TextField() const { return text_; }

private:
    OrvCalImageList& List() const;
    OrvCalImageElement* Element() const;
    OrvEventWizard* wizard_;
    bool download_;
    std::string name_;
    QLabel* preview_;
    OrvLineEdit* text_;
    QPushButton* choose_;
    QPushButton* clear_;
};

// --- Start page sub-windows -------------------------------------------------

class OrvWizardPageSubWin : public QWidget {
    Q_OBJECT
public:
    // The constructor takes its id as an argument, so the id a subclass passes need not equal
    // classID.
    static constexpr int classID = 10070;
    OrvWizardPageSubWin(int classId, const QString& heading, QWidget* parent);
    // The default does nothing; each sub-window below that shows fields of the working copy
    // overrides it to pass the call on.
    virtual void Reload() {}

protected:
    // Subclasses put their widgets into this layout; it is protected so that code outside the
    // class hierarchy cannot.
    QVBoxLayout* Body() const { return body_; }

private:
    QVBoxLayout* body_;
};

class OrvWPSW_Main : public OrvWizardPageSubWin {
    Q_OBJECT
public:
    OrvWPSW_Main(OrvEventWizard* wizard, QWidget* parent);
    void Reload() override;
    QComboBox* Scenes() const { return scenes_; }
    QComboBox* Categories() const { return categories_; }
    OrvLineEdit* Title() const { return title_; }
    OrvLineEdit* Slogan() const { return slogan_; }

private:
    OrvEventWizard* wizard_;
    QComboBox* scenes_;
    QComboBox* categories_;
    OrvLineEdit* title_;
    OrvLineEdit* slogan_;
    QLabel* sloganLabel_;
    bool loading_ = false;
};

class OrvWPSW_Time : public OrvWizardPageSubWin {
    Q_OBJECT
public:
    OrvWPSW_Time(OrvEventWizard* wizard, QWidget* parent);
    // fields_ has no default value, so the constructor must set it before Reload is called; the
    // same holds for the Location, Cost and Organizer sub-windows and for the Time and Location
    // pages.
    void Reload() override { fields_->Reload(); }
    OrvTimeFields* Fields() const { return fields_; }

private:
    OrvTimeFields* fields_;
};

class OrvWPSW_Location : public OrvWizardPageSubWin {
    Q_OBJECT
public:
    OrvWPSW_Location(OrvEventWizard* wizard, QWidget* parent);
    void Reload() override { fields_->Reload(); }
    OrvPersonFields* Fields() const { return fields_; }

private:
    OrvPersonFields* fields_;
};

class OrvWPSW_Cost : public OrvWizardPageSubWin {
    Q_OBJECT
public:
    OrvWPSW_Cost(OrvEventWizard* wizard, QWidget* parent);
    void Reload() override { fields_->Reload(); }
    OrvCostFields* Fields() const { return fields_; }

private:
    OrvCostFields* fields_;
};

class OrvWPSW_Organizer : public OrvWizardPageSubWin {
    Q_OBJECT
public:
    OrvWPSW_Organizer(OrvEventWizard* wizard, QWidget* parent);
    void Reload() override { fields_->Reload(); }
    OrvPersonFields* Fields() const { return fields_; }

private:
    OrvPersonFields* fields_;
};

class OrvWPSW_Description : public OrvWizardPageSubWin {
    Q_OBJECT
public:
    OrvWPSW_Description(OrvEventWizard* wizard, QWidget* parent);
    void Reload() override;
    // Defined out of line because OrvDescriptionEdit is only forward-declared, so this header
    // cannot convert text_ to a QPlainTextEdit pointer.
    QPlainTextEdit* Text() const;

private:
    OrvDescriptionEdit* text_;
};

// --- pages --------------------------------------------------------------------

class OrvWizardPage_Start : public OrvEventWizardPage {
    Q_OBJECT
public:
    explicit OrvWizardPage_Start(OrvEventWizard* wizard);
    void Reload() override;
    // Builds the sub-windows for the working copy's first category.
    void Rebuild();
    OrvWPSW_Main* Main() const { return main_; }
    OrvWPSW_Time* Time() const { return time_; }
    OrvWPSW_Location* Location() const { return location_; }
    OrvWPSW_Cost* Cost() const { return cost_; }
    OrvWPSW_Organizer* Organizer() const { return organizer_; }
    OrvWPSW_Description* Description() const { return description_; }
    QScrollArea* ScrollArea() const { return scroll_; }
    // The sub-windows' full size, not the scroll area's.
    QSize FullSizeHint() const override;

private:
    // Each sub-window pointer starts as null, and the accessors return it unchanged, so they give
    // null until something creates the sub-windows.
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* column_;
    OrvWPSW_Main* main_ = nullptr;
    OrvWPSW_Time* time_ = nullptr;
    OrvWPSW_Location* location_ = nullptr;
    OrvWPSW_Cost* cost_ = nullptr;
    OrvWPSW_Organizer* organizer_ = nullptr;
    OrvWPSW_Description* description_ = nullptr;
};

class OrvWizardPage_Time : public OrvEventWizardPage {
    Q_OBJECT
public:
    explicit OrvWizardPage_Time(OrvEventWizard* wizard);
    void Reload() override { fields_->Reload(); }
    OrvTimeFields* Fields() const { return fields_; }

private:
    OrvTimeFields* fields_;
};

class OrvWizardPage_Location : public OrvEventWizardPage {
    Q_OBJECT
public:
    explicit OrvWizardPage_Location(OrvEventWizard* wizard);
    void Reload() override { fields_->Reload(); }

private:
    OrvPersonFields* fields_;
};

class OrvWizardPage_Costs : public OrvEventWizardPage {
    Q_OBJECT
public:
    explicit OrvWizardPage_Costs(OrvEventWizard* wizard);
    void Reload() override;
    OrvCostFields* Fields() const { return fields_; }
    OrvLineEdit* CostText() const { return text_; }
    OrvRowTable* Table() const { return table_; }

private:
    OrvCostFields* fields_;
    OrvLineEdit* text_;
    OrvRowTable* table_;
};

// Organizer, DJs, Guests and Teacher: a table of one person list.
class OrvWizardPage_Person : public OrvEventWizardPage {
    Q_OBJECT
public:
    OrvWizardPage_Person(OrvEventWizard* wizard, OrvEventPageKind kind);
    void Reload() override;
    // Hands out a non-const reference from a const method, so callers can change the person list
    // behind the page.
    std::vector<OrvAddress>& Persons() const;
    int PersonKind() const;
    QTableWidget* Table() const { return table_; }
    QPushButton* AddButton() const { return add_; }
    QPushButton* EditButton() const { return edit_; }
    QPushButton* DeleteButton() const { return delete_; }

private:
    QTableWidget* table_;
    QPushButton* add_;
    QPushButton* edit_;
    QPushButton* delete_;
};

class OrvWizardPage_Program : public OrvEventWizardPage {
    Q_OBJECT
public:
    explicit OrvWizardPage_Program(OrvEventWizard* wizard);
    // Only the row table needs refreshing on this page.
    void Reload() override { table_->Reload(); }
    OrvRowTable* Table() const { return table_; }

private:
    OrvRowTable* table_;
};

class OrvWizardPage_Comment : public OrvEventWizardPage {
    Q_OBJECT
public:
    explicit OrvWizardPage_Comment(OrvEventWizard* wizard);
    void Reload() override;
    // Out of line for the same reason as OrvWPSW_Description::Text(): the edit's type is
    // incomplete here.
    QPlainTextEdit* Text() const;

private:
    OrvDescriptionEdit* text_;
};

// Flyer, Images and Downloads.
class OrvWizardPage_Files : public OrvEventWizardPage {
    Q_OBJECT
public:
    OrvWizardPage_Files(OrvEventWizard* wizard, OrvEventPageKind kind);
    void Reload() override;
    // The vector comes back as a const reference, so callers can use the slots but cannot add or
    // remove any.
    const std::vector<OrvFileSlot*>& Slots() const { return slots_; }

private:
    std::vector<OrvFileSlot*> slots_;
};

class OrvWizardPage_User : public OrvEventWizardPage {
    Q_OBJECT
public:
    explicit OrvWizardPage_User(OrvEventWizard* wizard);
    void Reload() override;
    QComboBox* Box() const { return box_; }

private:
    QComboBox* box_;
    bool loading_ = false;
};

class OrvWizardPage_End : public OrvEventWizardPage {
    Q_OBJECT
public:
    // Declares no Reload override, so reloading this page uses whatever OrvEventWizardPage
    // provides.
    explicit OrvWizardPage_End(OrvEventWizard* wizard);
};
