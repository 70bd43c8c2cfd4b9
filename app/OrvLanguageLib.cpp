/*
 * Binds a language library's three entry points and serves its numbered texts, converting each to
 * UTF-8 on first request and caching it per number under a mutex, so the pointer handed out stays
 * valid. A process-wide state holds the current library and every one it replaced. OrvLanguage
 * loads the configured library lazily on first use; the file is chosen from the configured
 * identifier, or from the locale environment variables when that identifier is 1. OrvText is the
 * usual way in: installed library, then GetString, then the cache or the "#number" fallback.
 */
#include "OrvLanguageLib.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "OrvCalendarConfig.h"
#include "base/OrvText.h"
#include "OrvProgramDirectory.h"

OrvLanguageLib::OrvLanguageLib(const std::string& path) : OrvLibrary(path) {}

int OrvLanguageLib::Bind()
{
    if (!Handle()) return -1;
    getString_ = reinterpret_cast<OrvGetStringFunc>(Symbol("GetString"));
    getLanguageID_ = reinterpret_cast<OrvGetLanguageIDFunc>(Symbol("GetLanguageID"));
    getLanguage_ = reinterpret_cast<OrvGetLanguageFunc>(Symbol("GetLanguage"));
    // Each symbol is looked up even after an earlier one is missing, so a partial library still
    // serves what it has.
    return getString_ && getLanguageID_ && getLanguage_ ? 0 : -1;
}

const char* OrvLanguageFallbackText(int number)
{
    // Kept for the whole run so that callers may hold on to the pointer.
    static std::map<int, std::string> texts;
    auto it = texts.find(number);
    // Each number is formatted only once, and a map never moves its nodes, so pointers handed out
    // earlier survive later insertions.
    if (it == texts.end()) it = texts.emplace(number, "#" + std::to_string(number)).first;
    return it->second.c_str();
}

const char* OrvLanguageLib::GetString(int number) const
{
    std::lock_guard<std::mutex> lock(textsLock_);
    auto it = texts_.find(number);
    if (it != texts_.end()) return it->second.c_str();
    const char* text = getString_ ? getString_(number) : nullptr;
    // Fallback texts are not stored in texts_, so a number the library lacks is asked of it again
    // on every call.
    if (!text) return OrvLanguageFallbackText(number);
    // The library's texts are Windows-1252; the program's are UTF-8.
    return texts_.emplace(number, OrvSingleByteToUTF8(text)).first->second.c_str();
}

const char* OrvLanguageLib::GetMonthName(int month) const
{
    if (month < 1 || month > 12) return nullptr;
    return GetString(month + 5);
}

int OrvLanguageLib::GetLanguageID() const
{
    return getLanguageID_ ? getLanguageID_() : 0;
}

const char* OrvLanguageLib::GetLanguage() const
{
    if (!getLanguage_) return nullptr;
    const char* name = getLanguage_();
    if (!name) return nullptr;
    // Converted once, so that a name handed out stays valid.
    std::lock_guard<std::mutex> lock(textsLock_);
    // Only the first name is converted and kept; later calls hand back the stored text without
    // converting again.
    if (language_.empty()) language_ = OrvSingleByteToUTF8(name);
    return language_.c_str();
}

int OrvSystemLanguageID()
{
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (const char* n : names) {
        const char* v = std::getenv(n);
        if (!v || !*v) continue;
        if (std::strncmp(v, "de", 2) == 0) return OrvLanguageGerman;
        if (std::strncmp(v, "en_GB", 5) == 0) return OrvLanguageEnglishUK;
        // The first variable that is set and non-empty decides, even when it names neither German
        // nor English: LANG=fr_FR gives 1033 and ends the search.
        return OrvLanguageEnglishUS;
    }
    return OrvLanguageEnglishUS;
}

std::string OrvLanguageLibraryPath(int languageID)
{
    if (languageID == 1) languageID = OrvSystemLanguageID();
    return OrvProgramDirectory() + "/lang_" + (languageID == OrvLanguageGerman ? "de" : "en") + ".so";
}

namespace {

struct LanguageState {
    std::unique_ptr<OrvLanguageLib> current;
    std::vector<std::unique_ptr<OrvLanguageLib>> retired;
};

LanguageState& State()
{
    static LanguageState state;
    return state;
}

} // namespace

void OrvInstallLanguage(OrvLanguageLib* library)
{
    if (!library) return;
    LanguageState& s = State();
    if (s.current.get() == library) return;
    // Installing the current library again does nothing; otherwise the previous owner moves into
    // retired, where it stays until the process ends.
    if (s.current) s.retired.push_back(std::move(s.current));
    s.current.reset(library);
}

int OrvLoadLanguage()
{
    int id = OrvCalendarConfig::Get()->GetIntValue(ORVCFG_APPLICATIONLANGUAGE);
    auto* lib = new OrvLanguageLib(OrvLanguageLibraryPath(id));
    int result = lib->Bind();
    // Installed even when Bind fails, so OrvLanguage never returns null; the texts then come out
    // as "#number".
    OrvInstallLanguage(lib);
    return result;
}

OrvLanguageLib* OrvLanguage()
{
    if (!State().current) OrvLoadLanguage();
    return State().current.get();
}

const char* OrvText(int number)
{
    return OrvLanguage()->GetString(number);
}
