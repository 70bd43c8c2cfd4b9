/*
 * Holds the program's configuration: keyed single values and numbered lists in a configuration
 * file, the object the portal sends, a per-run copy of the built-in category table and derived
 * directory names. The first object constructed registers itself as the instance Get returns and
 * installs lookup hooks for the calendar model; its destructor removes them. Each list is read
 * from the file on its first request into a heap list that this object owns. Each Set…List call
 * writes keys "1".."n" plus an empty terminator key, then drops the cached list so the next
 * request reads the file again. Scene ids and user categories come from the portal object, so
 * replacing that object drops those two caches.
 */
#include "OrvCalendarConfig.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "OrvLanguageLib.h"
#include "OrvProgramDirectory.h"
#include "base/OrvText.h"
#include "model/OrvModelLookup.h"

namespace {

OrvCalendarConfig*& Instance()
{
    // A function-local static is initialised before its first use whatever the order of static
    // initialisation; Get, the constructor and the destructor all read and write the instance
    // through it.
    static OrvCalendarConfig* instance = nullptr;
    return instance;
}

// The portal's categories, in the order the portal defines them.
const OrvCategoryRow kCategoryTable[OrvCategoryRowCount + 1] = {
    {1, 82, 0, 0, -1, -1, -1, 0},
    {101, 169, 1, 2, 252, 231, 116, 1},
    {102, 170, 1, 2, 252, 231, 116, 1},
    {103, 174, 1, 2, 252, 231, 116, 1},
    {301, 84, 1, 2, 255, 195, 109, 1},
    {302, 196, 1, 2, 255, 195, 109, 1},
    {201, 81, 1, 2, 255, 171, 109, 1},
    {303, 85, 1, 2, 255, 195, 109, 1},
    {304, 253, 1, 2, 255, 195, 109, 1},
    {202, 266, 1, 2, 255, 171, 109, 1},
    {307, 267, 1, 2, 255, 195, 109, 1},
    {308, 268, 1, 2, 255, 195, 109, 1},
    {203, 249, 1, 2, 252, 116, 17, 1},
    {305, 250, 1, 2, 252, 116, 17, 1},
    {306, 251, 1, 2, 252, 116, 17, 1},
    {204, 252, 1, 2, 252, 116, 17, 1},
    {0, 0, 0, 0, -1, -1, -1, 0},
};

// Splits at ";". Like strtok, empty fields are skipped; with keepEmpty they
// keep their place. Import profiles are written with every field, empty
// person names included: with empty fields skipped, the fields after an
// empty one would move up and the second person would be lost.
std::vector<std::string> SplitFields(const char* value, bool keepEmpty = false)
{
    // Example: "a;;b" gives {"a","b"}, and with keepEmpty {"a","","b"}; "a;" with keepEmpty gives
    // {"a",""}; an empty text gives {} or, with keepEmpty, {""}.
    std::vector<std::string> fields;
    std::string cur;
    for (const char* p = value; *p; ++p) {
        if (*p == ';') {
            if (keepEmpty || !cur.empty()) fields.push_back(cur);
            cur.clear();
        } else {
            cur += *p;
        }
    }
    if (keepEmpty || !cur.empty()) fields.push_back(cur);
    return fields;
}

int LeadingInt(const std::string& s)
{
    // strtol skips leading white space, takes a sign and stops at the first non-digit, so "12abc"
    // gives 12 and both "" and "x" give 0.
    return static_cast<int>(std::strtol(s.c_str(), nullptr, 10));
}

// --- portal configuration access (members missing or of another kind read
// as empty values of the wanted kind) ---

json::Array& ArrayMember(json::Object& o, const char* name)
{
    return o[name];
}

json::Object& ObjectAt(json::Array& a, std::size_t i)
{
    return a[i];
}

std::string StringMember(json::Object& o, const char* name)
{
    json::String& s = o[name];
    return s.Value();
}

std::string StringAt(json::Array& a, std::size_t i)
{
    json::String& s = a[i];
    return s.Value();
}

std::size_t ArraySize(const json::Array& a)
{
    return a.Size();
}

void SetHorizonFromToday(ZafUTimeData& horizon)
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0; today's local date in year Y, month 5, day 10
    // becomes year Y+2, month 5, day 10.
    int year = local.tm_year + 1900 + 2;
    int month = local.tm_mon + 1;
    int day = local.tm_mday;
    // 29 February has no counterpart two years later.
    if (month == 2 && day == 29) day = 28;
    horizon.Set(year, month, day, 12, 0, 0, 0);
}

} // namespace

// ---------------------------------------------------------------------------

OrvCalendarConfig* OrvCalendarConfig::Get()
{
    // The constructor stores the new object in Instance(), so the result of new needs no variable
    // here.
    if (!Instance()) new OrvCalendarConfig(OrvProgramDirectory());
    return Instance();
}

OrvCalendarConfig::OrvCalendarConfig(const std::string& directory)
    : directory_(directory), config_(directory)
{
    // Only the first object registers. A later object works on its own directory, but Get keeps
    // returning the first one.
    if (!Instance()) Instance() = this;
    // The calendar model asks for scene and category ids and category names
    // through hooks, so that it needs no configuration of its own.
    OrvSetSceneLookup(OrvConfigSceneID);
    OrvSetCategoryLookup(OrvConfigCategoryID);
    OrvSetCategoryNameLookup(OrvCalendarConfig::CategoryName);
    // The copy includes the closing row, so GetCategoryRow can change shown marks for this run
    // without touching the constant table.
    std::memcpy(categories_, kCategoryTable, sizeof(categories_));
    EnsureDefault(ORVCFG_CHECKFORUPDATESONSTART);
    EnsureDefault(ORVCFG_APPLICATIONLANGUAGE);
    // Touches the file only when the categories section has no key "1", so normally only on a
    // first run.
    WriteBuiltInCategories();
    // The horizon is fixed when the object is built and does not follow the date while the program
    // runs.
    SetHorizonFromToday(horizon_);
    clientState_ = 0;
}

OrvCalendarConfig::~OrvCalendarConfig()
{
    delete categoryList_;
    delete poolList_;
    delete sceneList_;
    delete importList_;
    delete userCategoryList_;
    // Destroying an object that is not the registered instance leaves the instance and the hooks
    // in place.
    if (Instance() == this) {
        Instance() = nullptr;
        // Without a configuration the model's lookups yield 0 again rather
        // than creating a new configuration behind the caller's back.
        OrvSetSceneLookup(nullptr);
        OrvSetCategoryLookup(nullptr);
        OrvSetCategoryNameLookup(nullptr);
    }
}

// --- single values ----------------------------------------------------------

const char* OrvCalendarConfig::GetValue(int section, int keyNumber, const char* defaultValue)
{
    const char* key = OrvConfigKeyName(keyNumber);
    // An unknown key number reads like a missing key.
    if (!key) return config_.Read(section, nullptr, defaultValue);
    return config_.Read(section, key, defaultValue);
}

int OrvCalendarConfig::GetIntValue(int keyNumber)
{
    const char* v = GetValue(ORVCFG_SECTION_DEFAULT, keyNumber, "0");
    // Catches a stored value that exists but is empty; the "0" default applies only to a missing
    // key. Example: "42x" gives 42.
    if (!*v) return 0;
    return static_cast<int>(std::strtol(v, nullptr, 10));
}

int OrvCalendarConfig::SetValue(int keyNumber, const char* value)
{
    const char* key = OrvConfigKeyName(keyNumber);
    if (!key) return -1;
    // A null value is written as empty text, which later reads like a missing value.
    return config_.Write(ORVCFG_SECTION_DEFAULT, key, value ? value : "");
}

void OrvCalendarConfig::EnsureDefault(int keyNumber)
{
    // Any non-empty value, even "0", is kept, so a user's choice to turn an option off survives.
    if (!*GetValue(ORVCFG_SECTION_DEFAULT, keyNumber, "")) SetValue(keyNumber, "1");
}

void OrvCalendarConfig::StoreLogin(const char* username, const char* password, bool remember, bool blocked)
{
    SetValue(ORVCFG_USERNAME, username);
    SetValue(ORVCFG_REMEMBERPASSWORD, remember ? "1" : "0");
    SetValue(ORVCFG_BLOCKED, blocked ? "1" : "0");
    // Without remember, the password is written as empty, which clears any password remembered
    // before.
    SetValue(ORVCFG_PASSWORD, remember ? password : "");
}

void OrvCalendarConfig::StoreRegistration(const char* username, const char* password, bool blocked)
{
    SetValue(ORVCFG_USERNAME, username);
    // A registration always remembers the password.
    SetValue(ORVCFG_REMEMBERPASSWORD, "1");
    SetValue(ORVCFG_BLOCKED, blocked ? "1" : "0");
    SetValue(ORVCFG_PASSWORD, password);
}

// --- lists ------------------------------------------------------------------

void OrvCalendarConfig::WriteBuiltInCategories()
{
    // A list the user chose stays; only a missing list gets the built-in
    // categories (category 1 stands for "no category" and is not offered).
    if (*config_.Read(ORVCFG_SECTION_CATEGORIES, "1", "")) return;
    // With the 16 shipped rows and id 1 skipped, keys "1".."15" get the ids in table order ("1"
    // gets "101"), and key "16" is written empty as the terminator.
    int n = 0;
    char key[16], value[16];
    for (const OrvCategoryRow* r = kCategoryTable; r->id != 0; ++r) {
        if (r->id == 1) continue;
        std::snprintf(key, sizeof key, "%d", ++n);
        std::snprintf(value, sizeof value, "%d", r->id);
        config_.Write(ORVCFG_SECTION_CATEGORIES, key, value);
    }
    std::snprintf(key, sizeof key, "%d", n + 1);
    config_.Write(ORVCFG_SECTION_CATEGORIES, key, "");
}

void OrvCalendarConfig::ReadCategories()
{
    categoryList_ = new OrvEventCategoryList;
    char key[16];
    // Reading stops at the first empty or missing key, so entries after a gap are never read.
    for (int n = 1;; ++n) {
        std::snprintf(key, sizeof key, "%d", n);
        const char* v = config_.Read(ORVCFG_SECTION_CATEGORIES, key, "");
        if (!*v) break;
        std::vector<std::string> f = SplitFields(v);
        int id = f.empty() ? 0 : LeadingInt(f[0]);
        // Only the id comes from the file; the text number comes from the built-in table (0 for an
        // unknown id), and the flag is always 1.
        categoryList_->Add(new OrvEventCategoryElement(id, CategoryTextNumber(id), 1));
    }
}

void OrvCalendarConfig::ReadPools()
{
    poolList_ = new OrvEventPoolList;
    char key[16];
    for (int n = 1;; ++n) {
        std::snprintf(key, sizeof key, "%d", n);
        const char* v = config_.Read(ORVCFG_SECTION_POOLS, key, "");
        if (!*v) break;
        std::vector<std::string> f = SplitFields(v);
        auto* e = new OrvEventPoolElement;
        // A pool's id is its position in the file, not a stored value.
        e->id = n;
        if (f.size() > 0) e->name = f[0];
        // "name;1" sets the flag; a missing second field leaves it false.
        if (f.size() > 1) e->flag = LeadingInt(f[1]) != 0;
        poolList_->Add(e);
    }
}

void OrvCalendarConfig::ReadScenes()
{
    sceneList_ = new OrvEventSceneList;
    char key[16];
    for (int n = 1;; ++n) {
        std::snprintf(key, sizeof key, "%d", n);
        const char* v = config_.Read(ORVCFG_SECTION_SCENES, key, "");
        if (!*v) break;
        std::vector<std::string> f = SplitFields(v);
        auto* e = new OrvEventSceneElement;
        if (f.size() > 0) e->name = f[0];
        if (f.size() > 1) e->flag = LeadingInt(f[1]) != 0;
        sceneList_->Add(e);
    }
    // Identifiers come from the portal configuration (after the reads, which
    // share the result buffer).
    for (int i = 0; i < sceneList_->Count(); ++i) {
        OrvEventSceneElement* e = sceneList_->Item(i);
        // Gives 0 when the portal configuration has no scene of that name, for example before it
        // has arrived.
        e->id = GetSceneID(e->name.c_str());
    }
}

void OrvCalendarConfig::ReadICalImports()
{
    importList_ = new OrvICalImportList;
    char key[16];
    for (int n = 1;; ++n) {
        std::snprintf(key, sizeof key, "%d", n);
        const char* v = config_.Read(ORVCFG_SECTION_ICALIMPORTS, key, "");
        if (!*v) break;
        // Example: "N;S;5;0;;7;P" gives category 5, person 1 with id 0 and an empty name, and
        // person 2 with id 7 and name "P".
        std::vector<std::string> f = SplitFields(v, true);
        auto* e = new OrvICalImportElement;
        e->id = n;
        if (f.size() > 0) e->name = f[0];
        if (f.size() > 1) e->sceneName = f[1];
        if (f.size() > 2) e->categoryID = LeadingInt(f[2]);
        if (f.size() > 3) e->person1ID = LeadingInt(f[3]);
        if (f.size() > 4) e->person1Name = f[4];
        if (f.size() > 5) e->person2ID = LeadingInt(f[5]);
        if (f.size() > 6) e->person2Name = f[6];
        importList_->Add(e);
    }
}

void OrvCalendarConfig::BuildUserCategories()
{
    userCategoryList_ = new OrvUserCategoryList;
    // Ids are 1-based positions, the same numbering GetUserCategoryID returns.
    json::Array& names = ArrayMember(portal_, "user_categories");
    for (std::size_t i = 0; i < ArraySize(names); ++i)
        userCategoryList_->Add(new OrvUserCategoryElement(static_cast<int>(i + 1), StringAt(names, i)));
}

OrvEventCategoryList* OrvCalendarConfig::GetEventCategoryList()
{
    // The returned pointer stays owned by this object and becomes invalid once
    // SetEventCategoryList drops the cache.
    if (!categoryList_) ReadCategories();
    return categoryList_;
}

OrvEventPoolList* OrvCalendarConfig::GetEventPoolList()
{
    if (!poolList_) ReadPools();
    return poolList_;
}

OrvEventSceneList* OrvCalendarConfig::GetEventSceneList()
{
    if (!sceneList_) ReadScenes();
    return sceneList_;
}

OrvICalImportList* OrvCalendarConfig::GetICalImportList()
{
    if (!importList_) ReadICalImports();
    return importList_;
}

OrvUserCategoryList* OrvCalendarConfig::GetUserCategoryList()
{
    if (!userCategoryList_) BuildUserCategories();
    return userCategoryList_;
}

OrvICalImportElement* OrvCalendarConfig::GetICalImport(int id)
{
    // The element returned belongs to the cached list and is freed when SetICalImportList drops
    // that list.
    OrvICalImportList* list = GetICalImportList();
    for (int i = 0; i < list->Count(); ++i)
        if (list->Item(i)->id == id) return list->Item(i);
    return nullptr;
}

int OrvCalendarConfig::WriteListValues(int section, const std::function<std::string(int)>& valueOf, int count)
{
    int result = 0;
    char key[16];
    for (int i = 0; i < count; ++i) {
        std::snprintf(key, sizeof key, "%d", i + 1);
        // After a failed write the loop continues with the remaining keys, and the result reports
        // -1.
        if (config_.Write(section, key, valueOf(i).c_str()) != 0) result = -1;
    }
    // The empty key stops the readers, so keys left in the file from an earlier, longer list are
    // never read. Example: count 3 writes "1".."3" and empties "4".
    std::snprintf(key, sizeof key, "%d", count + 1);
    if (config_.Write(section, key, "") != 0) result = -1;
    return result;
}

int OrvCalendarConfig::SetEventCategoryList(const OrvEventCategoryList& list)
{
    // The values are formatted before the cache is deleted, because the given list may be the
    // cached one.
    int r = WriteListValues(
        ORVCFG_SECTION_CATEGORIES,
        [&](int i) { return std::to_string(list.Item(i)->id); }, list.Count());
    delete categoryList_;
    categoryList_ = nullptr;
    return r;
}

int OrvCalendarConfig::SetEventPoolList(const OrvEventPoolList& list)
{
    int r = WriteListValues(
        ORVCFG_SECTION_POOLS,
        [&](int i) { return list.Item(i)->name + ";" + (list.Item(i)->flag ? "1" : "0"); }, list.Count());
    delete poolList_;
    poolList_ = nullptr;
    return r;
}

int OrvCalendarConfig::SetEventSceneList(const OrvEventSceneList& list)
{
    int r = WriteListValues(
        ORVCFG_SECTION_SCENES,
        [&](int i) { return list.Item(i)->name + ";" + (list.Item(i)->flag ? "1" : "0"); }, list.Count());
    delete sceneList_;
    sceneList_ = nullptr;
    return r;
}

int OrvCalendarConfig::SetICalImportList(const OrvICalImportList& list)
{
    int r = WriteListValues(
        ORVCFG_SECTION_ICALIMPORTS,
        [&](int i) {
            const OrvICalImportElement* e = list.Item(i);
            // All seven fields are always written, empty ones included, in the order
            // ReadICalImports reads them back with keepEmpty.
            return e->name + ";" + e->sceneName + ";" + std::to_string(e->categoryID) + ";" +
                   std::to_string(e->person1ID) + ";" + e->person1Name + ";" +
                   std::to_string(e->person2ID) + ";" + e->person2Name;
        },
        list.Count());
    delete importList_;
    importList_ = nullptr;
    return r;
}

// --- defaults ---------------------------------------------------------------

int OrvCalendarConfig::GetDefault(int entry, int& personID, std::string& personName)
{
    if (entry != 1 && entry != 2) return -1;
    const char* v = config_.Read(ORVCFG_SECTION_DEFAULTS, entry == 1 ? "1" : "2", "");
    // Returns 100 for a missing entry, leaving both outputs unchanged.
    if (!*v) return 100;
    std::vector<std::string> f = SplitFields(v);
    int id = f.empty() ? 0 : LeadingInt(f[0]);
    // Example: "0;X" sets personID to 0 and leaves personName as it was; "5;Y" gives personID 5
    // and personName "Y".
    if (id == 0) {
        personID = 0;
        return 0;
    }
    // A lone id such as "5" is treated as having no person: the id is dropped and the name
    // cleared.
    if (f.size() < 2) {
        personID = 0;
        personName.clear();
        return 0;
    }
    personID = id;
    personName = f[1];
    return 0;
}

int OrvCalendarConfig::SetDefault(int entry, int personID, const char* personName)
{
    if (entry != 1 && entry != 2) return -1;
    // Example: person 5 with a null name is written as "5;", which GetDefault reads back as having
    // no person.
    std::string v = std::to_string(personID) + ";" + (personName ? personName : "");
    return config_.Write(ORVCFG_SECTION_DEFAULTS, entry == 1 ? "1" : "2", v.c_str());
}

int OrvCalendarConfig::GetDefaultSceneID()
{
    OrvEventSceneList* scenes = GetEventSceneList();
    for (int i = 0; i < scenes->Count(); ++i) {
        OrvEventSceneElement* e = scenes->Item(i);
        // Only the first flagged scene counts; if its id is 0, the search stops and falls back to
        // the first scene, whose id may be 0 as well.
        if (e->flag) {
            if (e->id != 0) return e->id;
            break;
        }
    }
    return scenes->Count() > 0 ? scenes->Item(0)->id : 0;
}

// --- portal configuration ---------------------------------------------------

void OrvCalendarConfig::PortalConfigChanged()
{
    // Scene identifiers and user categories come from the portal
    // configuration: lists built before it arrived are built again.
    delete sceneList_;
    // Pointers handed out earlier by GetEventSceneList or GetUserCategoryList are invalid after
    // this.
    sceneList_ = nullptr;
    delete userCategoryList_;
    userCategoryList_ = nullptr;
}

void OrvCalendarConfig::SetPortalConfig(const json::Object& config)
{
    portal_ = config;
    PortalConfigChanged();
}

int OrvCalendarConfig::RefreshPortalConfig(const std::function<int(json::Object&)>& fetch)
{
    // An empty function is reported as -1 without being called.
    if (!fetch) return -1;
    json::Object received;
    int r = fetch(received);
    // On failure the received object is discarded and the previous configuration stays in force.
    if (r == 0) SetPortalConfig(received);
    return r;
}

const char* OrvCalendarConfig::GetPoolName(int id)
{
    // Cleared first so that a miss returns empty text rather than the previous result.
    poolName_.clear();
    json::Array& pools = ArrayMember(portal_, "pools");
    for (std::size_t i = 0; i < ArraySize(pools); ++i) {
        json::Object& pool = ObjectAt(pools, i);
        // Portal ids are strings read through LeadingInt, so an id that does not start with a
        // number counts as 0.
        if (LeadingInt(StringMember(pool, "id")) == id) {
            poolName_ = StringMember(pool, "name");
            break;
        }
    }
    return poolName_.c_str();
}

const char* OrvCalendarConfig::GetSceneName(int id)
{
    sceneName_.clear();
    json::Array& pools = ArrayMember(portal_, "pools");
    for (std::size_t i = 0; i < ArraySize(pools); ++i) {
        json::Array& scenes = ArrayMember(ObjectAt(pools, i), "scenes");
        for (std::size_t j = 0; j < ArraySize(scenes); ++j) {
            json::Object& scene = ObjectAt(scenes, j);
            // The first match across all pools is returned here, unlike GetSceneID, where the last
            // match wins.
            if (LeadingInt(StringMember(scene, "id")) == id) {
                sceneName_ = StringMember(scene, "name");
                return sceneName_.c_str();
            }
        }
    }
    return sceneName_.c_str();
}

int OrvCalendarConfig::GetPoolID(const char* name)
{
    if (!name) return 0;
    json::Array& pools = ArrayMember(portal_, "pools");
    for (std::size_t i = 0; i < ArraySize(pools); ++i) {
        json::Object& pool = ObjectAt(pools, i);
        // The name comparison is exact and case-sensitive, and the first pool that matches wins.
        if (StringMember(pool, "name") == name) return LeadingInt(StringMember(pool, "id"));
    }
    return 0;
}

int OrvCalendarConfig::GetSceneID(const char* name)
{
    if (!name) return 0;
    int id = 0;
    json::Array& pools = ArrayMember(portal_, "pools");
    for (std::size_t i = 0; i < ArraySize(pools); ++i) {
        json::Array& scenes = ArrayMember(ObjectAt(pools, i), "scenes");
        for (std::size_t j = 0; j < ArraySize(scenes); ++j) {
            json::Object& scene = ObjectAt(scenes, j);
            if (StringMember(scene, "name") == name) id = LeadingInt(StringMember(scene, "id"));
        }
    }
    return id;
}

int OrvCalendarConfig::GetCategoryID(const char* name)
{
    if (!name) return 0;
    json::Array& cats = ArrayMember(portal_, "edit_categories");
    for (std::size_t i = 0; i < ArraySize(cats); ++i) {
        json::Object& cat = ObjectAt(cats, i);
        if (StringMember(cat, "name") == name) return LeadingInt(StringMember(cat, "id"));
    }
    // The fallback compares against each row's name in the current language, so the same text can
    // stop matching after a language change. Unlike WriteBuiltInCategories, this includes the row
    // with id 1.
    for (const OrvCategoryRow* r = kCategoryTable; r->id != 0; ++r)
        if (std::strcmp(OrvText(r->textNumber), name) == 0) return r->id;
    return 0;
}

int OrvCalendarConfig::GetUserCategoryID(const char* name)
{
    if (!name) return 0;
    json::Array& names = ArrayMember(portal_, "user_categories");
    for (std::size_t i = 0; i < ArraySize(names); ++i)
        if (StringAt(names, i) == name) return static_cast<int>(i + 1);
    return 0;
}

std::string OrvCalendarConfig::UserCategoriesJSON(const OrvUserCategoryList& list)
{
    std::string text = "[";
    for (int i = 0; i < list.Count(); ++i) {
        if (i > 0) text += ",";
        text += "\"";
        // Quotation marks, backslashes and control characters would end or
        // break the string.
        for (char c : list.Item(i)->name) {
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
                text += escaped;
                continue;
            }
            // Example: the name a"b is written as "a\"b".
            if (c == '"' || c == '\\') text += '\\';
            text += c;
        }
        text += "\"";
    }
    text += "]";
    return text;
}

int OrvCalendarConfig::SetUserCategories(OrvUserCategoryList& list, const std::function<int(const char*)>& send)
{
    if (!send) return -1;
    std::string text = UserCategoriesJSON(list);
    int r = send(text.c_str());
    // When sending fails, both the given list and the cached list stay unchanged.
    if (r != 0) return r;
    // Builds the cached list from the portal configuration if it does not exist yet, only to
    // replace its contents.
    OrvUserCategoryList* own = GetUserCategoryList();
    if (&list == own) return r;
    own->Destroy();
    // Elements are moved in order from the front, keeping the ids they carry, so list ends empty
    // and the cached list owns them.
    while (list.Count() > 0) {
        OrvElement* e = list.Get(0);
        list.Subtract(e);
        own->Add(e);
    }
    return r;
}

// --- built-in category table --------------------------------------------------

const OrvCategoryRow* OrvCalendarConfig::BuiltInCategoryTable()
{
    return kCategoryTable;
}

int OrvCalendarConfig::CategoryTextNumber(int id)
{
    const OrvCategoryRow* r = kCategoryTable;
    while (r->id != 0 && r->id != id) ++r;
    return r->textNumber;
}

OrvCategoryRow* OrvCalendarConfig::GetCategoryRow(int id)
{
    OrvCategoryRow* r = categories_;
    while (r->id != 0 && r->id != id) ++r;
    return r;
}

const char* OrvCalendarConfig::CategoryName(int id)
{
    int number = CategoryTextNumber(id);
    // Number 0 gives empty text without asking the language texts.
    return number ? OrvText(number) : "";
}

// --- directories --------------------------------------------------------------

const char* OrvCalendarConfig::GetUpdateDirectory()
{
    // Built once from the directory given at construction, for example "D" gives "D/Update".
    if (updateDirectory_.empty()) updateDirectory_ = directory_ + "/Update";
    return updateDirectory_.c_str();
}

const char* OrvCalendarConfig::GetCacheDirectory()
{
    if (cacheDirectory_.empty()) cacheDirectory_ = directory_ + "/Cache";
    return cacheDirectory_.c_str();
}

// ---------------------------------------------------------------------------

int OrvConfigSceneID(const char* name)
{
    // Get creates the configuration if none exists; the constructor installs this function as the
    // model's scene lookup.
    return OrvCalendarConfig::Get()->GetSceneID(name);
}

int OrvConfigCategoryID(const char* name)
{
    return OrvCalendarConfig::Get()->GetCategoryID(name);
}
