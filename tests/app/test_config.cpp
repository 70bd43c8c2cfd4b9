// The configuration object: single values, lists, defaults, import
// profiles, portal configuration look-ups and the built-in categories.
#include <gtest/gtest.h>

#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "OrvCalendarConfig.h"
#include "OrvProfile.h"
#include "TempDir.h"

namespace {

// Exercises OrvCalendarConfig and its base OrvConfig against a fresh file in a temporary
// directory: the key and section tables, single values, the numbered list sections, default
// entries, the portal configuration and the built-in category table. The ConfigTest fixture builds
// one OrvCalendarConfig per test. It writes keys straight into that object's file with the profile
// functions, so reads by the object can be checked, and it rebuilds the object over the same file
// to imitate a new start. List getters return a list the object keeps cached until the matching
// setter writes. Portal look-ups answer only after SetPortalConfig or a successful
// RefreshPortalConfig has stored a json::Object such as ParseJson makes from kPortalConfig.
json::Object ParseJson(const std::string& text)
{
    json::Object o;
    std::istringstream in(text);
    json::Reader::Read(o, in);
    return o;
}

// A portal configuration with two pools; the scene "salsa" exists in both.
// Names are UTF-8, as the portal sends them.
const std::string kPortalConfig = std::string(R"({
  "pools": [
    {"id": "17", "name": "Nord", "scenes": [{"id": "2", "name": "salsa"}, {"id": "5", "name": "tango"}]},
    {"id": "23", "name": "S)") + "\xC3\xBC" + R"(d", "scenes": [{"id": "9", "name": "salsa"}, {"id": 11, "name": "zouk"}]},
    {"id": 40, "name": "Zahl", "scenes": []}
  ],
  "edit_categories": [{"id": "501", "name": "Kurs"}, {"id": "101", "name": "Anf)" + "\xC3\xA4" + R"(nger"}],
  "user_categories": ["Eigene", "Gr)" + "\xC3\xBC\xC3\x9F" + R"(e", "Mit \"Zitat\""]
})";

// Fixture owning one config object; SetUp can use dir because members are initialised before SetUp
// runs, and TearDown deletes the object so the single-instance slot is free for the next test.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override { config = new OrvCalendarConfig(dir.Path()); }
    void TearDown() override { delete config; }

    // Writes one key directly into the file, beside the object.
    void Put(const char* section, const char* key, const char* value)
    {
        // Goes around the object and its cached lists, so a later read by the object shows whether
        // it reads the file again or keeps its cache; a nonzero return fails the test.
        ASSERT_EQ(OrvWritePrivateProfileString(section, key, value, config->File().Path().c_str()), 0);
    }
    std::string Raw(const char* section, const char* key)
    {
        char buf[2048];
        OrvGetPrivateProfileString(section, key, "<none>", buf, sizeof buf, config->File().Path().c_str());
        return buf;
    }
    // A fresh object over the same file, as at the next start.
    void Restart()
    {
        // Deleting first frees the single-instance slot, so the new object becomes the instance
        // and reads everything from the file with no cached list carried over.
        delete config;
        config = new OrvCalendarConfig(dir.Path());
    }

    TempDir dir;
    OrvCalendarConfig* config = nullptr;
};

// --- file, sections and keys -------------------------------------------------

TEST_F(ConfigTest, FileLivesInTheGivenDirectory)
{
    // The file name is fixed; only the directory comes from the constructor.
    EXPECT_EQ(config->File().Path(), dir.Path() + "/OrvCalendar.cfg");
}

TEST(ConfigTables, SectionNames)
{
    TempDir dir;
    OrvConfig cfg(dir.Path());
    // Numbers 1 to 6 name their own sections; 0, 7 and -1 all fall back to DEFAULT, so any number
    // outside 1..6 maps to the default section.
    struct { int section; const char* name; } cases[] = {
        {1, "CATEGORIES"}, {2, "SCENES"}, {3, "DEFAULTS"}, {4, "POOLS"},
        {5, "ICALIMPORTS"}, {6, "HOST"}, {0, "DEFAULT"}, {7, "DEFAULT"}, {-1, "DEFAULT"},
    };
    for (const auto& c : cases) EXPECT_STREQ(cfg.SectionName(c.section), c.name) << c.section;
}

TEST(ConfigTables, KeyTable)
{
    struct { int number; const char* key; int section; } cases[] = {
        {1, "CheckForUpdatesOnStart", 0}, {2, "Username", 0}, {3, "Password", 0},
        {4, "RememberPassword", 0}, {5, "ApplicationLanguage", 0}, {6, "Blocked", 0},
        {7, "Host", 6}, {8, "ServicePath", 6},
    };
    int n = 0;
    // The table ends at the first entry whose number is 0; the ASSERT stops the loop before cases
    // is read past its eight rows if that end mark were absent.
    for (const OrvConfigKeyEntry* e = OrvConfigKeyTable; e->number != 0; ++e, ++n) {
        ASSERT_LT(n, 8);
        EXPECT_EQ(e->number, cases[n].number);
        EXPECT_STREQ(e->key, cases[n].key);
        EXPECT_EQ(e->section, cases[n].section);
        EXPECT_STREQ(OrvConfigKeyName(cases[n].number), cases[n].key);
    }
    EXPECT_EQ(n, 8);
    // The end entry at index 8 has an empty key, and OrvConfigKeyName gives null both for 0 and
    // for the first number past the table.
    EXPECT_STREQ(OrvConfigKeyTable[8].key, "");
    EXPECT_EQ(OrvConfigKeyName(0), nullptr);
    EXPECT_EQ(OrvConfigKeyName(9), nullptr);
}

TEST(ConfigFile, ValueIsCutAfter2046Bytes)
{
    TempDir dir;
    OrvConfig cfg(dir.Path());
    std::string longValue(2100, 'p');
    // Index 2045 is the 2046th byte, so finding 'L' as the last character shows that exactly 2046
    // of the 2100 bytes survive.
    longValue[2045] = 'L';
    ASSERT_EQ(cfg.Write("DEFAULT", "Password", longValue.c_str()), 0);
    std::string read = cfg.Read(0, "Password");
    EXPECT_EQ(read.size(), 2046u);
    EXPECT_EQ(read.back(), 'L');
    // Result() hands back the same text the last Read produced.
    EXPECT_STREQ(cfg.Result(), read.c_str());
}

TEST(ConfigFile, EachReadOverwritesTheResult)
{
    TempDir dir;
    OrvConfig cfg(dir.Path());
    cfg.Write(6, "Host", "portal.example");
    // Read returns a pointer into the object's one result buffer, not a copy.
    const char* first = cfg.Read(6, "Host");
    EXPECT_STREQ(first, "portal.example");
    cfg.Read(6, "ServicePath", "rpc.php?");
    // The second read finds no ServicePath and falls back to its default, and that overwrote the
    // text first points at; callers must copy a result before the next Read.
    EXPECT_STREQ(first, "rpc.php?");
}

// --- single values -----------------------------------------------------------

TEST_F(ConfigTest, MissingFileGivesDefaultsAndEmptyLists)
{
    // Construction already wrote the two ensured defaults.
    EXPECT_STREQ(config->GetValue(0, ORVCFG_CHECKFORUPDATESONSTART), "1");
    EXPECT_STREQ(config->GetValue(0, ORVCFG_APPLICATIONLANGUAGE), "1");
    // A missing value with no default reads as an empty string; with a default, as for Password
    // below, the default is returned.
    EXPECT_STREQ(config->GetValue(0, ORVCFG_USERNAME), "");
    EXPECT_STREQ(config->GetValue(0, ORVCFG_PASSWORD, "x"), "x");
    EXPECT_EQ(config->GetIntValue(ORVCFG_REMEMBERPASSWORD), 0);
    EXPECT_EQ(config->GetIntValue(ORVCFG_BLOCKED), 0);
    // The HOST section is empty on a first start, so both host values come only from the defaults
    // passed here.
    EXPECT_STREQ(config->GetValue(ORVCFG_SECTION_HOST, ORVCFG_SERVICEPATH, "rpc.php?"), "rpc.php?");
    EXPECT_STREQ(config->GetValue(ORVCFG_SECTION_HOST, ORVCFG_HOST, "portal.local"), "portal.local");
    // All four lists are empty because no numbered keys exist yet.
    EXPECT_EQ(config->GetEventPoolList()->Count(), 0);
    EXPECT_EQ(config->GetEventSceneList()->Count(), 0);
    EXPECT_EQ(config->GetICalImportList()->Count(), 0);
    EXPECT_EQ(config->GetUserCategoryList()->Count(), 0);
}

TEST_F(ConfigTest, EnsuredDefaultsKeepStoredValues)
{
    ASSERT_EQ(config->SetValue(ORVCFG_CHECKFORUPDATESONSTART, "0"), 0);
    ASSERT_EQ(config->SetValue(ORVCFG_APPLICATIONLANGUAGE, "2057"), 0);
    Restart();
    EXPECT_EQ(config->GetIntValue(ORVCFG_CHECKFORUPDATESONSTART), 0);
    EXPECT_EQ(config->GetIntValue(ORVCFG_APPLICATIONLANGUAGE), 2057);
    // EnsureDefault writes "1" when the key has no value, while the two values stored above
    // survived the restart's own ensured defaults.
    config->EnsureDefault(ORVCFG_BLOCKED);
    EXPECT_STREQ(config->GetValue(0, ORVCFG_BLOCKED), "1");
}

TEST_F(ConfigTest, IntegerValues)
{
    // Parsing takes leading digits after optional blanks and a sign and stops at the first other
    // character: "12abc" gives 12, and "abc" and "" give 0.
    struct { const char* stored; int expected; } cases[] = {
        {"", 0}, {"0", 0}, {"1", 1}, {"1031", 1031}, {"12abc", 12}, {"abc", 0}, {"-3", -3}, {" 7", 7},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(config->SetValue(ORVCFG_APPLICATIONLANGUAGE, c.stored), 0);
        EXPECT_EQ(config->GetIntValue(ORVCFG_APPLICATIONLANGUAGE), c.expected) << c.stored;
    }
}

TEST_F(ConfigTest, SingleValuesAreWrittenIntoDefaultSection)
{
    // SetValue writes into DEFAULT even for Host, whose table entry names section 6, so the HOST
    // section stays untouched.
    ASSERT_EQ(config->SetValue(ORVCFG_HOST, "elsewhere"), 0);
    EXPECT_EQ(Raw("DEFAULT", "Host"), "elsewhere");
    EXPECT_EQ(Raw("HOST", "Host"), "<none>");
    // A number missing from the key table is refused with -1.
    EXPECT_EQ(config->SetValue(99, "x"), -1);
}

TEST_F(ConfigTest, UnknownKeyNumberReadsAsMissing)
{
    // A key with an empty name exists in DEFAULT; neither the unknown number 99 nor 0, which has
    // no table name, reaches it.
    Put("DEFAULT", "", "nameless");
    EXPECT_STREQ(config->GetValue(0, 99, "dflt"), "dflt");
    EXPECT_STREQ(config->GetValue(0, 0), "");
    EXPECT_EQ(config->GetIntValue(99), 0);
}

TEST_F(ConfigTest, LoginValues)
{
    struct { bool remember; bool blocked; const char* password; const char* remember_s; const char* blocked_s; } cases[] = {
        {true, false, "geheim", "1", "0"},
        {false, false, "", "0", "0"},
        {true, true, "geheim", "1", "1"},
    };
    for (const auto& c : cases) {
        // StoreLogin always stores the user name; the password is kept only when remember is true
        // and is otherwise written as empty, and both flags are stored as "1" or "0".
        config->StoreLogin("bob", "geheim", c.remember, c.blocked);
        EXPECT_STREQ(config->GetValue(0, ORVCFG_USERNAME), "bob");
        EXPECT_STREQ(config->GetValue(0, ORVCFG_PASSWORD), c.password);
        EXPECT_STREQ(config->GetValue(0, ORVCFG_REMEMBERPASSWORD), c.remember_s);
        EXPECT_STREQ(config->GetValue(0, ORVCFG_BLOCKED), c.blocked_s);
    }
    // After StoreRegistration with true, both the remember flag and the blocked flag read "1".
    config->StoreRegistration("neu", "pw", true);
    EXPECT_STREQ(config->GetValue(0, ORVCFG_USERNAME), "neu");
    EXPECT_STREQ(config->GetValue(0, ORVCFG_PASSWORD), "pw");
    EXPECT_STREQ(config->GetValue(0, ORVCFG_REMEMBERPASSWORD), "1");
    EXPECT_STREQ(config->GetValue(0, ORVCFG_BLOCKED), "1");
}

// --- lists -------------------------------------------------------------------

TEST_F(ConfigTest, PoolListStopsAtFirstMissingKey)
{
    // Keys 1, 2 and 4 exist; reading stops at the missing key 3, so the value under key 4 is never
    // reached.
    Put("POOLS", "1", "Nord;1");
    Put("POOLS", "2", "Ost");
    Put("POOLS", "4", "West;0");
    OrvEventPoolList* pools = config->GetEventPoolList();
    ASSERT_EQ(pools->Count(), 2);
    // Each element's id is the number of the key it came from.
    EXPECT_EQ(pools->Item(0)->id, 1);
    EXPECT_EQ(pools->Item(0)->name, "Nord");
    EXPECT_TRUE(pools->Item(0)->flag);
    EXPECT_EQ(pools->Item(1)->id, 2);
    EXPECT_EQ(pools->Item(1)->name, "Ost");
    // A value with no second field gets flag false.
    EXPECT_FALSE(pools->Item(1)->flag);
}

TEST_F(ConfigTest, PoolFieldsFollowTheSeparatorRule)
{
    // The value splits at ';', empty fields are dropped, the first remaining field is the name and
    // the second the flag, which is true for "1" and "7" and false for "0", "x" or none.
    struct { const char* value; const char* name; bool flag; } cases[] = {
        {"Nord;1", "Nord", true},
        {"Nord;0", "Nord", false},
        {"Nord;7", "Nord", true},
        {"Nord;x", "Nord", false},
        {"Nord", "Nord", false},
        {";;Nord;;1", "Nord", true},   // empty fields are skipped
        {";", "", false},
    };
    // Even ';' alone makes one element with an empty name, so only a missing or empty value ends
    // the list.
    for (const auto& c : cases) {
        // An empty list, written at the end of each round so that the cache is dropped.
        OrvEventPoolList none;
        Put("POOLS", "1", c.value);
        OrvEventPoolList* pools = config->GetEventPoolList();
        ASSERT_EQ(pools->Count(), 1) << c.value;
        EXPECT_EQ(pools->Item(0)->name, c.name) << c.value;
        EXPECT_EQ(pools->Item(0)->flag, c.flag) << c.value;
        // Writing drops the cached list, so the next round reads again.
        ASSERT_EQ(config->SetEventPoolList(none), 0);
    }
}

TEST_F(ConfigTest, ListIsCachedUntilWritten)
{
    Put("POOLS", "1", "Nord;1");
    OrvEventPoolList* pools = config->GetEventPoolList();
    ASSERT_EQ(pools->Count(), 1);
    // The second key goes to the file only; the cached one-element list is still returned.
    Put("POOLS", "2", "Ost;0");
    EXPECT_EQ(config->GetEventPoolList()->Count(), 1);

    OrvEventPoolList list;
    list.Add(new OrvEventPoolElement(0, "A", true));
    list.Add(new OrvEventPoolElement(0, "B", false));
    list.Add(new OrvEventPoolElement(0, "C", false));
    // Writing replaces the file's keys and drops the cache, so the next get reads the three new
    // elements.
    ASSERT_EQ(config->SetEventPoolList(list), 0);
    EXPECT_EQ(config->GetEventPoolList()->Count(), 3);
}

TEST_F(ConfigTest, ShorterListLeavesOldKeysUnread)
{
    OrvEventPoolList five;
    for (const char* n : {"A", "B", "C", "D", "E"}) five.Add(new OrvEventPoolElement(0, n, false));
    // The five-element list writes keys 1 to 5.
    ASSERT_EQ(config->SetEventPoolList(five), 0);
    OrvEventPoolList two;
    two.Add(new OrvEventPoolElement(0, "X", true));
    two.Add(new OrvEventPoolElement(0, "Y", false));
    // The two-element list rewrites keys 1 and 2 and writes key 3 as an empty value, leaving keys
    // 4 and 5 as they were.
    ASSERT_EQ(config->SetEventPoolList(two), 0);

    EXPECT_EQ(Raw("POOLS", "1"), "X;1");
    EXPECT_EQ(Raw("POOLS", "2"), "Y;0");
    EXPECT_EQ(Raw("POOLS", "3"), "");
    EXPECT_EQ(Raw("POOLS", "4"), "D;0");
    EXPECT_EQ(Raw("POOLS", "5"), "E;0");
    OrvEventPoolList* pools = config->GetEventPoolList();
    ASSERT_EQ(pools->Count(), 2);
    EXPECT_EQ(pools->Item(0)->name, "X");
    EXPECT_EQ(pools->Item(1)->name, "Y");
}

TEST_F(ConfigTest, PoolIdentifierIsItsKeyNumber)
{
    config->SetPortalConfig(ParseJson(kPortalConfig));
    OrvEventPoolList list;
    // GetPoolID gives the portal identifier 17, but the stored value carries only the name and the
    // flag.
    list.Add(new OrvEventPoolElement(config->GetPoolID("Nord"), "Nord", true));
    ASSERT_EQ(list.Item(0)->id, 17);
    ASSERT_EQ(config->SetEventPoolList(list), 0);
    OrvEventPoolList* pools = config->GetEventPoolList();
    ASSERT_EQ(pools->Count(), 1);
    // Read back, the id is the key number 1, not the portal's 17.
    EXPECT_EQ(pools->Item(0)->id, 1);
}

TEST_F(ConfigTest, WritingTheCachedListItselfKeepsItsContent)
{
    Put("SCENES", "1", "salsa;1");
    Put("SCENES", "2", "tango;0");
    OrvEventSceneList* scenes = config->GetEventSceneList();
    ASSERT_EQ(scenes->Count(), 2);
    // Writing the very list the object caches must leave it intact, so the setter has to finish
    // writing before it drops that list.
    ASSERT_EQ(config->SetEventSceneList(*scenes), 0);
    OrvEventSceneList* again = config->GetEventSceneList();
    ASSERT_EQ(again->Count(), 2);
    EXPECT_EQ(again->Item(1)->name, "tango");
}

TEST_F(ConfigTest, ScenesGetTheirIdentifiersByName)
{
    Put("SCENES", "1", "tango;0");
    Put("SCENES", "2", "salsa;1");
    Put("SCENES", "3", "bachata");
    // The portal configuration is stored after the keys, and the ids are resolved when the list is
    // read.
    config->SetPortalConfig(ParseJson(kPortalConfig));
    OrvEventSceneList* scenes = config->GetEventSceneList();
    ASSERT_EQ(scenes->Count(), 3);
    // tango appears only in the first pool, with id 5.
    EXPECT_EQ(scenes->Item(0)->id, 5);
    EXPECT_FALSE(scenes->Item(0)->flag);
    EXPECT_EQ(scenes->Item(1)->id, 9);   // last match wins
    EXPECT_TRUE(scenes->Item(1)->flag);
    EXPECT_EQ(scenes->Item(2)->id, 0);   // unknown to the portal
    EXPECT_EQ(scenes->Item(2)->name, "bachata");
}

TEST_F(ConfigTest, SceneListAskedBeforePortalConfigIsResolvedAfterwards)
{
    Put("SCENES", "1", "tango;1");
    // Before any portal configuration a scene has id 0.
    ASSERT_EQ(config->GetEventSceneList()->Item(0)->id, 0);
    config->SetPortalConfig(ParseJson(kPortalConfig));
    // After SetPortalConfig the next read resolves the names again, so the id 0 seen earlier is
    // not kept.
    EXPECT_EQ(config->GetEventSceneList()->Item(0)->id, 5);
    EXPECT_EQ(config->GetDefaultSceneID(), 5);
}

TEST_F(ConfigTest, DefaultScene)
{
    config->SetPortalConfig(ParseJson(kPortalConfig));
    // The default is the first flagged scene with a nonzero id, otherwise the first scene's id,
    // which is 0 for an empty list or an unknown first scene. Trace of the fourth row: bachata is
    // unknown and zouk's portal id is a JSON number that reads as 0, so no flagged scene has an id
    // and tango's 5 is used.
    struct { std::vector<const char*> values; int expected; } cases[] = {
        {{}, 0},
        {{"tango;0", "salsa;1"}, 9},          // first flagged scene
        {{"tango;0", "zouk;0"}, 5},           // none flagged: the first scene
        {{"tango;0", "bachata;1", "zouk;1"}, 5},  // flagged one unknown: the first scene
        {{"bachata;0", "tango;0"}, 0},        // first scene unknown
    };
    for (const auto& c : cases) {
        OrvEventSceneList list;
        for (const char* v : c.values) {
            std::string s = v;
            std::size_t semi = s.find(';');
            // Splits each value at its ';'; only "1" after it makes the flag true, and the id is
            // left at 0 for the reader to fill in.
            list.Add(new OrvEventSceneElement(0, s.substr(0, semi), s.substr(semi + 1) == "1"));
        }
        // Writing drops the previous round's cached list, so GetDefaultSceneID sees this round's
        // scenes.
        ASSERT_EQ(config->SetEventSceneList(list), 0);
        EXPECT_EQ(config->GetDefaultSceneID(), c.expected) << c.values.size();
    }
}

TEST_F(ConfigTest, CategoryListReadsIdentifiersWithTheirTexts)
{
    OrvEventCategoryList list;
    // The constructor's second argument is the text number; only the id is written to the file.
    list.Add(new OrvEventCategoryElement(301, 84, 0));
    list.Add(new OrvEventCategoryElement(999, 0, 0));
    list.Add(new OrvEventCategoryElement(101, 169, 0));
    ASSERT_EQ(config->SetEventCategoryList(list), 0);
    EXPECT_EQ(Raw("CATEGORIES", "1"), "301");
    // Key 4 exists with an empty value, the mark the writer puts after the last element.
    EXPECT_EQ(Raw("CATEGORIES", "4"), "");
    OrvEventCategoryList* cats = config->GetEventCategoryList();
    ASSERT_EQ(cats->Count(), 3);
    struct { int id; int text; } expected[] = {{301, 84}, {999, 0}, {101, 169}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(cats->Item(i)->id, expected[i].id);
        EXPECT_EQ(cats->Item(i)->textNumber, expected[i].text);
        // The reader takes text numbers from the built-in table, with 0 for the unknown 999, and
        // sets every flag to 1 whatever was written.
        EXPECT_EQ(cats->Item(i)->flag, 1);
    }
}

TEST_F(ConfigTest, FirstStartWritesBuiltInCategoriesWithoutCategoryOne)
{
    // On a new file, construction already wrote the built-in categories.
    OrvEventCategoryList* cats = config->GetEventCategoryList();
    ASSERT_EQ(cats->Count(), 15);
    const OrvCategoryRow* table = OrvCalendarConfig::BuiltInCategoryTable();
    // Row 0 of the table (id 1) is left out, so element i matches row i + 1.
    for (int i = 0; i < 15; ++i) EXPECT_EQ(cats->Item(i)->id, table[i + 1].id) << i;
}

TEST_F(ConfigTest, LaterStartKeepsTheUsersCategories)
{
    OrvEventCategoryList mine;
    mine.Add(new OrvEventCategoryElement(201, 81, 0));
    ASSERT_EQ(config->SetEventCategoryList(mine), 0);
    // The restart constructs over an existing file, which does not rewrite the built-in
    // categories.
    Restart();
    OrvEventCategoryList* cats = config->GetEventCategoryList();
    ASSERT_EQ(cats->Count(), 1);
    EXPECT_EQ(cats->Item(0)->id, 201);
}

TEST_F(ConfigTest, ImportProfilesRoundTrip)
{
    OrvICalImportList list;
    auto* a = new OrvICalImportElement;
    a->name = "Kurse";
    a->sceneName = "salsa";
    a->categoryID = 101;
    a->person1ID = 12;
    a->person1Name = "Tanzhaus West";
    a->person2ID = 34;
    a->person2Name = "Verein f\xC3\xBCr Tanz";
    list.Add(a);
    auto* b = new OrvICalImportElement;
    b->name = "Leer";
    list.Add(b);
    ASSERT_EQ(config->SetICalImportList(list), 0);
    // The seven fields are stored in this fixed order, separated by ';', with the ids as decimal
    // text.
    EXPECT_EQ(Raw("ICALIMPORTS", "1"), "Kurse;salsa;101;12;Tanzhaus West;34;Verein f\xC3\xBCr Tanz");

    OrvICalImportList* read = config->GetICalImportList();
    ASSERT_EQ(read->Count(), 2);
    const OrvICalImportElement* r = read->Item(0);
    // The id is the key number; it was never set on the written element.
    EXPECT_EQ(r->id, 1);
    EXPECT_EQ(r->name, "Kurse");
    EXPECT_EQ(r->sceneName, "salsa");
    EXPECT_EQ(r->categoryID, 101);
    EXPECT_EQ(r->person1ID, 12);
    EXPECT_EQ(r->person1Name, "Tanzhaus West");
    EXPECT_EQ(r->person2ID, 34);
    EXPECT_EQ(r->person2Name, "Verein f\xC3\xBCr Tanz");
    EXPECT_EQ(read->Item(1)->id, 2);
    // GetICalImport finds an element of the cached list by id and returns that same pointer; an
    // unknown id gives null.
    EXPECT_EQ(config->GetICalImport(2), read->Item(1));
    EXPECT_EQ(config->GetICalImport(3), nullptr);
}

TEST_F(ConfigTest, ImportProfileFieldsMissingOrShifted)
{
    // Missing trailing fields read as empty text or 0.
    Put("ICALIMPORTS", "1", "Nur Name");
    Put("ICALIMPORTS", "2", "P;;101");   // an empty scene keeps its place
    // As written for a profile whose first person has no name.
    Put("ICALIMPORTS", "3", "X;salsa;301;0;;5;Latin Events Nord");
    OrvICalImportList* read = config->GetICalImportList();
    ASSERT_EQ(read->Count(), 3);
    EXPECT_EQ(read->Item(0)->name, "Nur Name");
    EXPECT_EQ(read->Item(0)->sceneName, "");
    EXPECT_EQ(read->Item(0)->categoryID, 0);
    EXPECT_EQ(read->Item(0)->person2Name, "");
    EXPECT_EQ(read->Item(1)->sceneName, "");
    EXPECT_EQ(read->Item(1)->categoryID, 101);
    // Unlike pool lists, empty fields are not skipped here, so the empty first-person name leaves
    // the second person's fields in their places.
    EXPECT_EQ(read->Item(2)->person1ID, 0);
    EXPECT_EQ(read->Item(2)->person1Name, "");
    EXPECT_EQ(read->Item(2)->person2ID, 5);
    EXPECT_EQ(read->Item(2)->person2Name, "Latin Events Nord");
}

TEST_F(ConfigTest, ImportProfilesReadBackAsWritten)
{
    const struct {
        const char* name;
        const char* scene;
        int category, person1, person2;
        const char* person1Name;
        const char* person2Name;
    } cases[] = {
        {"Voll", "salsa", 301, 12, 34, "Tanzhaus West", "Verein"},
        {"Ohne Ort", "salsa", 301, 0, 34, "", "Verein"},
        {"Ohne Veranstalter", "tango", 102, 12, 0, "Tanzhaus West", ""},
        {"Leer", "", 0, 0, 0, "", ""},
    };
    OrvICalImportList list;
    for (const auto& c : cases) {
        auto* e = new OrvICalImportElement;
        // The reader assigns key numbers whatever id is set here; in this loop the two coincide.
        e->id = list.Count() + 1;
        e->name = c.name;
        e->sceneName = c.scene;
        e->categoryID = c.category;
        e->person1ID = c.person1;
        e->person1Name = c.person1Name;
        e->person2ID = c.person2;
        e->person2Name = c.person2Name;
        list.Add(e);
    }
    ASSERT_EQ(config->SetICalImportList(list), 0);
    OrvICalImportList* read = config->GetICalImportList();
    // Each case, including the all-empty one, reads back as one element.
    ASSERT_EQ(read->Count(), static_cast<int>(std::size(cases)));
    for (int i = 0; i < read->Count(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const OrvICalImportElement* e = read->Item(i);
        EXPECT_EQ(e->name, c.name);
        EXPECT_EQ(e->sceneName, c.scene);
        EXPECT_EQ(e->categoryID, c.category);
        EXPECT_EQ(e->person1ID, c.person1);
        EXPECT_EQ(e->person1Name, c.person1Name);
        EXPECT_EQ(e->person2ID, c.person2);
        EXPECT_EQ(e->person2Name, c.person2Name);
    }
}

// --- defaults ----------------------------------------------------------------

TEST_F(ConfigTest, DefaultEntries)
{
    // Each round starts from id 77 and name "before", so unchanged outputs show up as those
    // values; note that "5" alone yields id 0, not 5.
    struct { const char* stored; int result; int id; const char* name; } cases[] = {
        {"", 100, 77, "before"},          // empty: unchanged
        {"0;Club", 0, 0, "before"},       // id 0: name unchanged
        {"5", 0, 0, ""},                  // no second field
        {"5;Club Havanna", 0, 5, "Club Havanna"},
        {"x;Club", 0, 0, "before"},       // not a number reads as 0
    };
    for (const auto& c : cases) {
        Put("DEFAULTS", "2", c.stored);
        int id = 77;
        std::string name = "before";
        EXPECT_EQ(config->GetDefault(2, id, name), c.result) << c.stored;
        EXPECT_EQ(id, c.id) << c.stored;
        EXPECT_EQ(name, c.name) << c.stored;
    }
    int id = 1;
    std::string name;
    // Number 3 for reading and number 0 for writing are both refused with -1.
    EXPECT_EQ(config->GetDefault(3, id, name), -1);
    EXPECT_EQ(config->SetDefault(0, 1, "x"), -1);
}

TEST_F(ConfigTest, DefaultEntriesRoundTrip)
{
    ASSERT_EQ(config->SetDefault(1, 4711, "Salsa-Bar"), 0);
    ASSERT_EQ(config->SetDefault(2, 42, "Verein"), 0);
    // Stored in DEFAULTS under the entry number as the id, ';' and the name.
    EXPECT_EQ(Raw("DEFAULTS", "1"), "4711;Salsa-Bar");
    int id = 0;
    std::string name;
    ASSERT_EQ(config->GetDefault(1, id, name), 0);
    EXPECT_EQ(id, 4711);
    EXPECT_EQ(name, "Salsa-Bar");
    ASSERT_EQ(config->GetDefault(2, id, name), 0);
    EXPECT_EQ(id, 42);
    EXPECT_EQ(name, "Verein");
}

// --- portal configuration ----------------------------------------------------

TEST_F(ConfigTest, PortalLookupsByNameAndIdentifier)
{
    config->SetPortalConfig(ParseJson(kPortalConfig));
    // Pool names match only pools and scene names only scenes, case-sensitively; zouk and Zahl
    // give 0 because their ids are JSON numbers, and salsa gives 9 from the later pool.
    struct { const char* name; int pool; int scene; } byName[] = {
        {"Nord", 17, 0}, {"S\xC3\xBC" "d", 23, 0},
        {"salsa", 0, 9}, {"tango", 0, 5}, {"zouk", 0, 0}, {"Zahl", 0, 0},
        {"nord", 0, 0}, {"", 0, 0},
    };
    for (const auto& c : byName) {
        EXPECT_EQ(config->GetPoolID(c.name), c.pool) << c.name;
        EXPECT_EQ(config->GetSceneID(c.name), c.scene) << c.name;
    }
    // A null name is accepted and gives 0.
    EXPECT_EQ(config->GetPoolID(nullptr), 0);
    EXPECT_EQ(config->GetSceneID(nullptr), 0);

    // By id, either of salsa's ids 2 and 9 gives its name; unknown ids and the numeric 40 give an
    // empty string, never null.
    struct { int id; const char* pool; const char* scene; } byId[] = {
        {17, "Nord", ""}, {23, "S\xC3\xBC" "d", ""}, {2, "", "salsa"}, {9, "", "salsa"},
        {5, "", "tango"}, {40, "", ""}, {99, "", ""},
    };
    for (const auto& c : byId) {
        EXPECT_STREQ(config->GetPoolName(c.id), c.pool) << c.id;
        EXPECT_STREQ(config->GetSceneName(c.id), c.scene) << c.id;
    }
}

TEST_F(ConfigTest, NumericIdentifierReadsAsZero)
{
    config->SetPortalConfig(ParseJson(kPortalConfig));
    // "id": 40 of pool "Zahl" and "id": 11 of scene "zouk" are numbers.
    EXPECT_STREQ(config->GetPoolName(40), "");
    // Because its numeric id reads as 0, asking for pool 0 finds the pool named Zahl.
    EXPECT_STREQ(config->GetPoolName(0), "Zahl");
    EXPECT_EQ(config->GetSceneID("zouk"), 0);
}

TEST_F(ConfigTest, CategoryIdentifierByName)
{
    config->SetPortalConfig(ParseJson(kPortalConfig));
    // The portal's edit categories are searched first.
    EXPECT_EQ(config->GetCategoryID("Kurs"), 501);
    EXPECT_EQ(config->GetCategoryID("Anf\xC3\xA4nger"), 101);
    // Then the built-in table, by the names the language library gives.
    EXPECT_EQ(config->GetCategoryID(OrvCalendarConfig::CategoryName(302)), 302);
    // Row 0 of the built-in table, id 1, is found too, although it is not written into the
    // category list.
    EXPECT_EQ(config->GetCategoryID(OrvCalendarConfig::CategoryName(1)), 1);
    // Unknown, empty and null names give 0.
    EXPECT_EQ(config->GetCategoryID("Gibt es nicht"), 0);
    EXPECT_EQ(config->GetCategoryID(""), 0);
    EXPECT_EQ(config->GetCategoryID(nullptr), 0);
    // The model's look-ups go through the single instance.
    ASSERT_EQ(OrvCalendarConfig::Get(), config);
    // These free functions reach the fixture's object through Get(), so they answer only while an
    // instance exists.
    EXPECT_EQ(OrvConfigCategoryID("Kurs"), 501);
    EXPECT_EQ(OrvConfigSceneID("tango"), 5);
    EXPECT_EQ(OrvConfigSceneID("bachata"), 0);
}

TEST_F(ConfigTest, UserCategoriesFromPortalConfig)
{
    config->SetPortalConfig(ParseJson(kPortalConfig));
    OrvUserCategoryList* cats = config->GetUserCategoryList();
    ASSERT_EQ(cats->Count(), 3);
    // User categories are numbered from 1 in the order of the portal's array, and their names are
    // compared case-sensitively.
    EXPECT_EQ(cats->Item(0)->id, 1);
    EXPECT_EQ(cats->Item(0)->name, "Eigene");
    EXPECT_EQ(cats->Item(1)->id, 2);
    EXPECT_EQ(cats->Item(1)->name, "Gr\xC3\xBC\xC3\x9F" "e");
    EXPECT_EQ(cats->Item(2)->name, "Mit \"Zitat\"");
    EXPECT_EQ(config->GetUserCategoryID("Eigene"), 1);
    EXPECT_EQ(config->GetUserCategoryID("Gr\xC3\xBC\xC3\x9F" "e"), 2);
    EXPECT_EQ(config->GetUserCategoryID("eigene"), 0);
    EXPECT_EQ(config->GetUserCategoryID(nullptr), 0);
}

TEST(ConfigUserCategories, JsonArrayText)
{
    struct { std::vector<std::string> names; const char* json; } cases[] = {
        {{}, "[]"},
        {{"Eins"}, "[\"Eins\"]"},
        {{"A", "B"}, "[\"A\",\"B\"]"},
        {{"Gr\xC3\xBC\xC3\x9F" "e"}, "[\"Gr\xC3\xBC\xC3\x9F" "e\"]"},
        {{"Mit \"Zitat\""}, "[\"Mit \\\"Zitat\\\"\"]"},
        {{"a\\b"}, "[\"a\\\\b\"]"},
        {{"Salsa 💃 Ελληνικά"}, "[\"Salsa 💃 Ελληνικά\"]"},
        {{"zwei\nZeilen\t"}, "[\"zwei\\u000aZeilen\\u0009\"]"},
    };
    for (const auto& c : cases) {
        OrvUserCategoryList list;
        int id = 0;
        // Ids start at 1, as the portal numbers them.
        for (const auto& n : c.names) list.Add(new OrvUserCategoryElement(++id, n));
        EXPECT_EQ(OrvCalendarConfig::UserCategoriesJSON(list), c.json);
    }
}

TEST_F(ConfigTest, UserCategoriesAreTakenOnlyWhenThePortalAccepts)
{
    config->SetPortalConfig(ParseJson(kPortalConfig));
    OrvUserCategoryList list;
    list.Add(new OrvUserCategoryElement(1, "Neu"));
    std::string sent;
    int calls = 0;
    // The sender receives the JSON text; its nonzero return is passed back and nothing is taken,
    // so the caller's list keeps its element and the three portal categories stay.
    EXPECT_EQ(config->SetUserCategories(list, [&](const char* text) { sent = text; ++calls; return -1; }), -1);
    EXPECT_EQ(sent, "[\"Neu\"]");
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(config->GetUserCategoryList()->Count(), 3);

    // On 0 the elements move out of the caller's list into the object and replace the cached user
    // categories.
    EXPECT_EQ(config->SetUserCategories(list, [&](const char*) { ++calls; return 0; }), 0);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(list.Count(), 0);
    ASSERT_EQ(config->GetUserCategoryList()->Count(), 1);
    EXPECT_EQ(config->GetUserCategoryList()->Item(0)->name, "Neu");
}

TEST_F(ConfigTest, RefreshStoresOnlyASuccessfulReply)
{
    // The fetcher fills the object but reports failure; the filled object is discarded, so the
    // pool named in it stays unknown.
    int r = config->RefreshPortalConfig([](json::Object& out) {
        out = ParseJson(R"({"pools": [{"id": "3", "name": "Halb"}]})");
        return -1;
    });
    EXPECT_EQ(r, -1);
    EXPECT_EQ(config->GetPoolID("Halb"), 0);

    r = config->RefreshPortalConfig([](json::Object& out) {
        out = ParseJson(kPortalConfig);
        return 0;
    });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(config->GetPoolID("Nord"), 17);
    // A null fetcher gives -1 and keeps the configuration stored before.
    EXPECT_EQ(config->RefreshPortalConfig(nullptr), -1);
    EXPECT_EQ(config->GetPoolID("Nord"), 17);
}

// --- built-in category table ---------------------------------------------------

TEST(ConfigCategoryTable, RowsInOrder)
{
    // Rows are in display order, not sorted by id, and each group shares a colour; row 0 (id 1)
    // has no colour, marked by -1 in all three parts.
    struct { int id; int text; int red, green, blue; } rows[] = {
        {1, 82, -1, -1, -1},
        {101, 169, 252, 231, 116}, {102, 170, 252, 231, 116}, {103, 174, 252, 231, 116},
        {301, 84, 255, 195, 109}, {302, 196, 255, 195, 109}, {201, 81, 255, 171, 109},
        {303, 85, 255, 195, 109}, {304, 253, 255, 195, 109}, {202, 266, 255, 171, 109},
        {307, 267, 255, 195, 109}, {308, 268, 255, 195, 109}, {203, 249, 252, 116, 17},
        {305, 250, 252, 116, 17}, {306, 251, 252, 116, 17}, {204, 252, 252, 116, 17},
    };
    const OrvCategoryRow* t = OrvCalendarConfig::BuiltInCategoryTable();
    for (int i = 0; i < OrvCategoryRowCount; ++i) {
        const OrvCategoryRow& r = t[i];
        EXPECT_EQ(r.id, rows[i].id) << i;
        EXPECT_EQ(r.textNumber, rows[i].text) << r.id;
        EXPECT_EQ(r.red, rows[i].red) << r.id;
        EXPECT_EQ(r.green, rows[i].green) << r.id;
        EXPECT_EQ(r.blue, rows[i].blue) << r.id;
        // Only row 0 differs; every other row has flag 1, end date 2, shown 1 and a colour.
        bool first = r.id == 1;
        EXPECT_EQ(r.flag, first ? 0 : 1) << r.id;
        EXPECT_EQ(r.endDate, first ? 0 : 2) << r.id;
        EXPECT_EQ(r.shown, first ? 0 : 1) << r.id;
        EXPECT_EQ(r.HasColour(), !first) << r.id;
        EXPECT_EQ(OrvCalendarConfig::CategoryTextNumber(r.id), rows[i].text);
    }
    // After OrvCategoryRowCount rows comes an end row with id 0 and text number 0.
    EXPECT_EQ(t[OrvCategoryRowCount].id, 0);
    EXPECT_EQ(t[OrvCategoryRowCount].textNumber, 0);
}

TEST_F(ConfigTest, RowLookupAndShownMarks)
{
    // Unknown ids, including 0 and negatives, still give a row whose id is 0, so the result can be
    // dereferenced.
    struct { int id; int found; } cases[] = {{1, 1}, {204, 204}, {305, 305}, {0, 0}, {999, 0}, {-1, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(config->GetCategoryRow(c.id)->id, c.found) << c.id;
        if (c.found == 0) {
            EXPECT_EQ(OrvCalendarConfig::CategoryTextNumber(c.id), 0);
            // With no row, the text number is 0 and the name is empty.
            EXPECT_STREQ(OrvCalendarConfig::CategoryName(c.id), "");
        }
    }
    // The shown marks belong to this run's copy, not to the shipped table.
    config->GetCategoryRow(301)->shown = 0;
    EXPECT_EQ(config->GetCategoryRow(301)->shown, 0);
    // Index 4 of the copy is the row for 301, following the table order.
    EXPECT_EQ(config->CategoryRows()[4].shown, 0);
    EXPECT_EQ(OrvCalendarConfig::BuiltInCategoryTable()[4].shown, 1);
}

// --- other state -------------------------------------------------------------

TEST_F(ConfigTest, HorizonIsTwoYearsAheadAtNoon)
{
    // The horizon is today's local date moved two years on, at 12:00:00.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const ZafUTimeData& h = config->GetHorizon();
    EXPECT_EQ(h.Year(), local.tm_year + 1900 + 2);
    EXPECT_EQ(h.Month(), local.tm_mon + 1);
    // 29 February becomes the 28th, since the year two after a leap year is never a leap year.
    int expectedDay = (local.tm_mon == 1 && local.tm_mday == 29) ? 28 : local.tm_mday;
    EXPECT_EQ(h.Day(), expectedDay);
    EXPECT_EQ(h.Hour(), 12);
    EXPECT_EQ(h.Minute(), 0);
    EXPECT_EQ(h.Second(), 0);
}

TEST_F(ConfigTest, ClientStateAndDirectories)
{
    EXPECT_EQ(config->GetClientState(), 0);
    config->SetClientState(3);
    EXPECT_EQ(config->GetClientState(), 3);
    // Both directories sit directly under the directory given to the constructor.
    EXPECT_EQ(std::string(config->GetUpdateDirectory()), dir.Path() + "/Update");
    EXPECT_EQ(std::string(config->GetCacheDirectory()), dir.Path() + "/Cache");
}

TEST(ConfigInstance, FirstObjectIsTheSingleInstanceUntilDestroyed)
{
    TempDir a, b, c;
    {
        // The first object constructed takes the instance slot.
        OrvCalendarConfig first(a.Path());
        ASSERT_EQ(OrvCalendarConfig::Get(), &first);
        {
            OrvCalendarConfig second(b.Path());
            // A second object built while the first lives does not take it over.
            EXPECT_EQ(OrvCalendarConfig::Get(), &first);
        }
        EXPECT_EQ(OrvCalendarConfig::Get(), &first);
    }
    // Once the first is destroyed the slot is free, so the next object takes it.
    OrvCalendarConfig third(c.Path());
    EXPECT_EQ(OrvCalendarConfig::Get(), &third);
}

} // namespace
