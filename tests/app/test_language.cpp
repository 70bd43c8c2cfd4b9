// Language libraries: the real lang_de.so and lang_en.so, and the fallbacks
// when a library or its entry points are missing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "OrvCalendarConfig.h"
#include "OrvLanguageLib.h"
#include "OrvProgramDirectory.h"
#include "TempDir.h"

namespace {

// Loads the German and English language libraries built beside the tests, plus libraries lacking
// some or all entry points, through OrvLanguageLib. The constructor opens a library, Bind looks up
// its entry points, and GetString then returns a library text or, for numbers it lacks or when
// nothing is bound, "#" followed by the number. RawText bypasses that fallback to check which
// numbers each library defines, their bytes and their format conversions. The LanguageEnvironment
// fixture saves and restores the locale variables and the program directory, from which
// OrvSystemLanguageID, OrvLanguageLibraryPath and OrvLoadLanguage choose a library together with
// the ApplicationLanguage value of the single config instance.
const std::string kBin = ORV_TEST_BIN_DIR;
const std::string kGerman = kBin + "/lang_de.so";
const std::string kEnglish = kBin + "/lang_en.so";

// Raw "GetString" of a library, without the fallback.
const char* RawText(const OrvLanguageLib& lib, int number)
{
    auto fn = reinterpret_cast<OrvGetStringFunc>(lib.Symbol("GetString"));
    // A library without a GetString symbol also gives null here, the same as an unknown number.
    return fn ? fn(number) : nullptr;
}

// Every text number that the program's menus, dialogs, pages and messages use.
const std::set<int> kUsedNumbers = [] {
    // Built once by the immediately called lambda; numbers in the gaps between the ranges are not
    // required to have a text.
    std::set<int> s;
    auto range = [&](int a, int b) { for (int i = a; i <= b; ++i) s.insert(i); };
    range(2, 23);
    range(25, 25);
    range(27, 37);
    s.insert(39);
    range(41, 54);
    s.insert(56);
    range(58, 65);
    range(67, 82);
    range(84, 122);
    for (int n : {124, 125, 126, 129, 130, 135, 136, 138, 139, 140, 142, 143, 145}) s.insert(n);
    range(151, 161);
    for (int n : {166, 167, 168, 169, 170, 171, 173, 174}) s.insert(n);
    range(186, 192);
    for (int n : {194, 196, 200, 205, 206, 209, 210}) s.insert(n);
    range(212, 216);
    range(218, 221);
    s.insert(223);
    s.insert(224);
    range(226, 230);
    range(232, 254);
    range(265, 269);
    return s;
}();

struct LibraryCase {
    // Points at kGerman or kEnglish rather than holding a copy.
    const std::string* path;
    int languageID;
    const char* language;
    // Text number mapped to the exact UTF-8 string GetString must return.
    std::map<int, std::string> texts;
};

const LibraryCase kLibraries[] = {
    {&kGerman, 1031, "Deutsch",
     {{6, "Januar"}, {8, "M\xC3\xA4rz"}, {18, "Heute"}, {49, "OK"}, {56, "Abbrechen"},
      {72, "\xC3\x9C" "ber "}, {107, "Montag"}, {115, "Mo"}, {124, "Deutsch"}, {125, "Englisch"},
      {153, "G\xC3\xA4ste"}, {156, "Stra\xC3\x9F" "e"}}},
    {&kEnglish, 2057, "English",
     {{6, "January"}, {8, "March"}, {18, "Today"}, {49, "OK"}, {56, "Cancel"},
      {72, "About "}, {107, "Monday"}, {115, "Mon"}, {124, "German"}, {125, "English"},
      {153, "Guests"}, {156, "Street"}}},
};

class RealLibrary : public ::testing::TestWithParam<LibraryCase> {};

TEST_P(RealLibrary, BindsAndAnswers)
{
    const LibraryCase& c = GetParam();
    // Constructing opens the library; Bind then looks up its entry points and returns 0 only when
    // it finds every one.
    OrvLanguageLib lib(*c.path);
    ASSERT_TRUE(lib.IsLoaded()) << lib.LoadError();
    EXPECT_EQ(lib.Bind(), 0);
    EXPECT_TRUE(lib.HasGetString());
    EXPECT_EQ(lib.GetLanguageID(), c.languageID);
    ASSERT_NE(lib.GetLanguage(), nullptr);
    EXPECT_STREQ(lib.GetLanguage(), c.language);
    // Each expected text is compared in full, so a changed translation fails here.
    for (const auto& [number, text] : c.texts) EXPECT_EQ(lib.GetString(number), text) << number;
    // Numbers without a text fall back to the number.
    EXPECT_STREQ(lib.GetString(0), "#0");
    EXPECT_STREQ(lib.GetString(99999), "#99999");
    EXPECT_STREQ(lib.GetString(-5), "#-5");
}

TEST_P(RealLibrary, HasEveryUsedText)
{
    OrvLanguageLib lib(*GetParam().path);
    ASSERT_EQ(lib.Bind(), 0);
    for (int n : kUsedNumbers) {
        // Checked through RawText so that a missing number gives null instead of the "#n"
        // fallback, which would pass the non-empty check.
        const char* t = RawText(lib, n);
        ASSERT_NE(t, nullptr) << "text " << n;
        EXPECT_GT(std::strlen(t), 0u) << "text " << n;
    }
}

TEST_P(RealLibrary, TextsAreShowableInTheWindowCodePage)
{
    OrvLanguageLib lib(*GetParam().path);
    ASSERT_EQ(lib.Bind(), 0);
    // Every number from 0 to 1000 that the library defines is checked byte by byte.
    for (int n = 0; n <= 1000; ++n) {
        const char* t = RawText(lib, n);
        if (!t) continue;
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(t); *p; ++p) {
            // Accepted bytes are printable ASCII, newline, 0x80, and 0xA1 and above except 0xAD;
            // any other control or high byte fails.
            bool ok = (*p >= 0x20 && *p < 0x7F) || *p == '\n' || *p == 0x80 || (*p >= 0xA1 && *p != 0xAD);
            EXPECT_TRUE(ok) << "text " << n << " byte " << static_cast<int>(*p);
        }
    }
}

TEST_P(RealLibrary, MonthNames)
{
    OrvLanguageLib lib(*GetParam().path);
    ASSERT_EQ(lib.Bind(), 0);
    for (int m = 1; m <= 12; ++m) {
        ASSERT_NE(lib.GetMonthName(m), nullptr);
        // Month m is text m + 5, so January is text 6 and December text 17.
        EXPECT_STREQ(lib.GetMonthName(m), lib.GetString(m + 5)) << m;
        EXPECT_NE(lib.GetMonthName(m)[0], '#') << m;
    }
    // Months out of range give null, not a fallback text.
    for (int m : {0, 13, -1, 100}) EXPECT_EQ(lib.GetMonthName(m), nullptr) << m;
}

INSTANTIATE_TEST_SUITE_P(Languages, RealLibrary, ::testing::ValuesIn(kLibraries));

TEST(LanguageTables, BothLanguagesHaveTheSameNumbers)
{
    OrvLanguageLib de(kGerman), en(kEnglish);
    ASSERT_EQ(de.Bind(), 0);
    ASSERT_EQ(en.Bind(), 0);
    int count = 0;
    // Scans well beyond the used numbers in both directions; a number defined in one library but
    // not the other fails.
    for (int n = -10; n <= 2000; ++n) {
        bool inDe = RawText(de, n) != nullptr;
        bool inEn = RawText(en, n) != nullptr;
        EXPECT_EQ(inDe, inEn) << "text " << n;
        count += inDe;
    }
    // The shared count is at least the number of used texts, which HasEveryUsedText checks one by
    // one.
    EXPECT_GE(count, static_cast<int>(kUsedNumbers.size()));
}

TEST(LanguageTables, OnlyTheUpdateTextsAreFormats)
{
    // Callers fill these in; any other "%" would be taken for a format.
    // Number of conversions, and how many of them are "%s".
    const std::map<int, std::pair<int, int>> formats = {{102, {1, 1}}, {103, {1, 1}}, {104, {1, 1}}, {106, {2, 2}},
                                                        {300, {1, 1}}, {304, {1, 1}}, {305, {1, 1}}, {307, {1, 0}},
                                                        {315, {3, 3}}, {316, {2, 2}}, {332, {1, 0}},
                                                        {346, {1, 1}}, {348, {1, 1}}, {349, {1, 1}}, {351, {1, 1}},
                                                        {352, {1, 1}}, {361, {1, 1}}, {362, {2, 2}}, {364, {1, 1}},
                                                        {375, {1, 1}}, {377, {1, 1}}, {380, {1, 1}}, {381, {2, 2}},
                                                        {383, {2, 2}}, {384, {3, 3}}, {386, {1, 1}}, {387, {1, 1}},
                                                        {388, {1, 1}}, {389, {1, 1}}, {391, {3, 3}},
                                                        {444, {1, 1}}, {445, {1, 1}}, {447, {1, 1}}, {448, {1, 1}},
                                                        {452, {1, 1}}, {454, {1, 1}}, {455, {2, 2}}, {456, {1, 1}}, {457, {1, 1}},
                                                        {458, {1, 1}}};
    for (const std::string* path : {&kGerman, &kEnglish}) {
        OrvLanguageLib lib(*path);
        ASSERT_EQ(lib.Bind(), 0);
        for (int n = 0; n <= 1000; ++n) {
            const char* t = RawText(lib, n);
            if (!t) continue;
            int percents = 0, strings = 0;
            // Counts every '%' and, of those, each followed directly by 's'; the terminating NUL
            // makes p[1] readable at the last character.
            for (const char* p = t; *p; ++p)
                if (*p == '%') {
                    ++percents;
                    if (p[1] == 's') ++strings;
                }
            auto it = formats.find(n);
            // Numbers not in the map must hold no '%' at all; text 106, for example, must hold
            // exactly two, both "%s".
            std::pair<int, int> expected = it == formats.end() ? std::pair<int, int>(0, 0) : it->second;
            EXPECT_EQ(percents, expected.first) << *path << " text " << n;
            EXPECT_EQ(strings, expected.second) << *path << " text " << n;
        }
    }
}

// --- missing libraries and entry points ----------------------------------------

TEST(LanguageFallback, MissingLibrary)
{
    OrvLanguageLib lib("/nonexistent/lang_xx.so");
    // A path that cannot be opened still leaves a usable object, with a non-empty load error.
    EXPECT_FALSE(lib.IsLoaded());
    EXPECT_FALSE(lib.LoadError().empty());
    EXPECT_EQ(lib.Bind(), -1);
    EXPECT_FALSE(lib.HasGetString());
    EXPECT_STREQ(lib.GetString(42), "#42");
    // With nothing loaded, month 1 falls back to the text of its number 6, while month 13 still
    // gives null.
    EXPECT_STREQ(lib.GetMonthName(1), "#6");
    EXPECT_EQ(lib.GetMonthName(13), nullptr);
    EXPECT_EQ(lib.GetLanguageID(), 0);
    EXPECT_EQ(lib.GetLanguage(), nullptr);
    EXPECT_EQ(lib.Symbol("GetString"), nullptr);
}

TEST(LanguageFallback, LibraryWithoutAnyEntryPoint)
{
    OrvLanguageLib lib(ORV_TEST_SAMPLE_PLUGIN);
    ASSERT_TRUE(lib.IsLoaded()) << lib.LoadError();
    // The library loads but defines no entry point, so Bind fails and every text falls back.
    EXPECT_EQ(lib.Bind(), -1);
    EXPECT_STREQ(lib.GetString(42), "#42");
    EXPECT_EQ(lib.GetLanguageID(), 0);
}

TEST(LanguageFallback, LibraryWithoutGetLanguageStillGivesTexts)
{
    OrvLanguageLib lib(ORV_TEST_PARTIAL_LANGUAGE);
    ASSERT_TRUE(lib.IsLoaded()) << lib.LoadError();
    // Bind gives -1 because GetLanguage is absent, yet the GetString and GetLanguageID entry
    // points it did find are still used.
    EXPECT_EQ(lib.Bind(), -1);
    EXPECT_TRUE(lib.HasGetString());
    EXPECT_STREQ(lib.GetString(42), "zweiundvierzig");
    // This library defines 42 but not 41, so 41 takes the fallback.
    EXPECT_STREQ(lib.GetString(41), "#41");
    EXPECT_EQ(lib.GetLanguageID(), 1031);
    EXPECT_EQ(lib.GetLanguage(), nullptr);
}

TEST(LanguageFallback, FallbackTextsStayValid)
{
    const char* first = OrvLanguageFallbackText(123);
    for (int i = 0; i < 500; ++i) OrvLanguageFallbackText(1000 + i);
    // The fallback for a number keeps its address after 500 other fallbacks were made, so pointers
    // returned earlier stay valid.
    EXPECT_EQ(OrvLanguageFallbackText(123), first);
    EXPECT_STREQ(first, "#123");
}

// --- choosing the library ----------------------------------------------------

class LanguageEnvironment : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each variable is saved and then cleared, so the host's locale cannot affect the cases.
        for (const char* n : kNames) {
            const char* v = std::getenv(n);
            // nullopt records an unset variable, so TearDown unsets it again instead of setting it
            // empty.
            saved_[n] = v ? std::optional<std::string>(v) : std::nullopt;
            ::unsetenv(n);
        }
        // The program directory is global state that several of these tests change.
        savedDir_ = OrvProgramDirectory();
    }
    void TearDown() override
    {
        for (const auto& [n, v] : saved_) {
            if (v) ::setenv(n.c_str(), v->c_str(), 1);
            else ::unsetenv(n.c_str());
        }
        OrvSetProgramDirectory(savedDir_);
    }
    static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::map<std::string, std::optional<std::string>> saved_;
    std::string savedDir_;
};

TEST_F(LanguageEnvironment, SystemLanguage)
{
    // LC_ALL is looked at first, then LC_MESSAGES, then LANG, and empty values are skipped; a de_
    // locale gives 1031, en_GB gives 2057, and anything else or nothing gives 1033.
    struct { const char* lcAll; const char* lcMessages; const char* lang; int expected; } cases[] = {
        {nullptr, nullptr, nullptr, 1033},
        {nullptr, nullptr, "de_DE.UTF-8", 1031},
        {nullptr, nullptr, "de_AT", 1031},
        {nullptr, nullptr, "en_GB.UTF-8", 2057},
        {nullptr, nullptr, "en_US.UTF-8", 1033},
        {nullptr, nullptr, "fr_FR.UTF-8", 1033},
        {nullptr, nullptr, "C", 1033},
        {"en_GB.UTF-8", nullptr, "de_DE.UTF-8", 2057},
        {nullptr, "de_CH.UTF-8", "en_US.UTF-8", 1031},
        {"", "", "de_DE", 1031},
    };
    for (const auto& c : cases) {
        // Clearing all three each round keeps one case's variables out of the next.
        for (const char* n : kNames) ::unsetenv(n);
        if (c.lcAll) ::setenv("LC_ALL", c.lcAll, 1);
        if (c.lcMessages) ::setenv("LC_MESSAGES", c.lcMessages, 1);
        if (c.lang) ::setenv("LANG", c.lang, 1);
        EXPECT_EQ(OrvSystemLanguageID(), c.expected)
            << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-") << " " << (c.lang ? c.lang : "-");
    }
}

TEST_F(LanguageEnvironment, LibraryPath)
{
    // The directory already ends in '/', and the library name is appended directly.
    OrvSetProgramDirectory("/opt/orv/");
    // 1031 selects the German library and every other id the English one; id 1 follows the system
    // language taken from LANG.
    struct { int id; const char* lang; const char* path; } cases[] = {
        {1031, nullptr, "/opt/orv/lang_de.so"},
        {2057, nullptr, "/opt/orv/lang_en.so"},
        {1033, nullptr, "/opt/orv/lang_en.so"},
        {0, nullptr, "/opt/orv/lang_en.so"},
        {3082, nullptr, "/opt/orv/lang_en.so"},
        {1, "de_DE.UTF-8", "/opt/orv/lang_de.so"},
        {1, "en_US.UTF-8", "/opt/orv/lang_en.so"},
    };
    for (const auto& c : cases) {
        ::unsetenv("LANG");
        if (c.lang) ::setenv("LANG", c.lang, 1);
        EXPECT_EQ(OrvLanguageLibraryPath(c.id), c.path) << c.id;
    }
}

TEST_F(LanguageEnvironment, LoadsTheConfiguredLanguage)
{
    TempDir dir;
    OrvCalendarConfig config(dir.Path());
    // OrvLoadLanguage reads ApplicationLanguage through the single instance, so this object must
    // be that instance.
    ASSERT_EQ(OrvCalendarConfig::Get(), &config);
    OrvSetProgramDirectory(kBin);

    // A setting of 1033 loads the English library, which reports 2057; a setting of 1 follows
    // LANG.
    struct { const char* setting; const char* lang; int id; const char* january; } cases[] = {
        {"1031", nullptr, 1031, "Januar"},
        {"2057", nullptr, 2057, "January"},
        {"1033", nullptr, 2057, "January"},
        {"1", "de_DE.UTF-8", 1031, "Januar"},
        {"1", "en_GB.UTF-8", 2057, "January"},
    };
    for (const auto& c : cases) {
        ::unsetenv("LANG");
        if (c.lang) ::setenv("LANG", c.lang, 1);
        ASSERT_EQ(config.SetValue(ORVCFG_APPLICATIONLANGUAGE, c.setting), 0);
        EXPECT_EQ(OrvLoadLanguage(), 0) << c.setting;
        EXPECT_EQ(OrvLanguage()->GetLanguageID(), c.id) << c.setting;
        // OrvText(6) goes through the installed library, so the word for January shows which one
        // was loaded.
        EXPECT_STREQ(OrvText(6), c.january) << c.setting;
    }
}

TEST_F(LanguageEnvironment, ReplacedLibraryKeepsItsTextsValid)
{
    OrvInstallLanguage(new OrvLanguageLib(kGerman));
    OrvLanguage()->Bind();
    // This pointer comes from the German library before it is replaced.
    const char* german = OrvText(6);
    ASSERT_STREQ(german, "Januar");
    OrvInstallLanguage(new OrvLanguageLib(kEnglish));
    OrvLanguage()->Bind();
    EXPECT_STREQ(OrvText(6), "January");
    // The replaced library's text is still readable after the English library is installed.
    EXPECT_STREQ(german, "Januar");
    // Installing null leaves the English texts in effect.
    OrvInstallLanguage(nullptr);
    EXPECT_STREQ(OrvText(6), "January");
}

TEST_F(LanguageEnvironment, MissingConfiguredLibraryFallsBackToNumbers)
{
    TempDir dir;
    OrvCalendarConfig config(dir.Path());
    ASSERT_EQ(OrvCalendarConfig::Get(), &config);
    // This directory holds no language library, so loading fails.
    OrvSetProgramDirectory(dir.Path());   // holds no language library
    ASSERT_EQ(config.SetValue(ORVCFG_APPLICATIONLANGUAGE, "1031"), 0);
    EXPECT_EQ(OrvLoadLanguage(), -1);
    EXPECT_STREQ(OrvText(6), "#6");
    // Category names go through the language texts: 101's text number 169 yields the fallback
    // "#169".
    EXPECT_STREQ(OrvCalendarConfig::CategoryName(101), "#169");
}

} // namespace
