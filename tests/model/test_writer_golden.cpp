// The writer against its own earlier output: the saved text and the export
// of every file in the interop and fuzz corpora must stay byte for byte
// what the table records (checksums), so that work on the writer's speed
// cannot change a single byte unnoticed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/OrvCalReader.h"
#include "model/OrvCalendar.h"

namespace {

const std::string kRoot = ORV_TEST_SOURCE_ROOT;
const std::string kTable = kRoot + "/tests/model/writer_golden.txt";

uint64_t Fnv1a(const std::string& text)
{
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::string Hex(uint64_t v)
{
    char buffer[20];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(v));
    return buffer;
}

// Components without a stamp of their own get the time of the export;
// those lines are the one part of the output that may change.
std::string WithoutNow(std::string text, const std::string& before, const std::string& after)
{
    for (const std::string& stamp : {before, after}) {
        const std::string line = "\nDTSTAMP:" + stamp + "\n";
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            text.replace(at + 9, stamp.size(), "NOW");
    }
    return text;
}

struct Sums {
    std::string text, exported;
};

Sums Checksums(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    OrvCalendar calendar;
    // The export lists zone changes up to the horizon; fixed, not today's.
    calendar.horizon.Set(2028, 12, 10, 12, 0, 0, 0);
    calendar.LoadText(s.str());
    const std::string before = OrvUtcStamp();
    std::string exported = OrvExportText(calendar);
    const std::string after = OrvUtcStamp();
    return {Hex(Fnv1a(calendar.Text())), Hex(Fnv1a(WithoutNow(std::move(exported), before, after)))};
}

std::vector<std::string> CorpusFiles()
{
    std::vector<std::string> files;
    for (const char* dir : {"tests/interop/corpus", "fuzz/corpus/ics"}) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(kRoot + "/" + dir))
            if (entry.is_regular_file()) names.push_back(std::string(dir) + "/" + entry.path().filename().string());
        std::sort(names.begin(), names.end());
        files.insert(files.end(), names.begin(), names.end());
    }
    // Escapes of both forms, quotes at the ends, folded and parametered
    // lines, kept lines of every kind.
    files.push_back("tests/model/writer_fixture.ics");
    return files;
}

TEST(OrvWriterGolden, CorpusTextAndExportUnchanged)
{
    // ORV_WRITER_GOLDEN_WRITE=1 records the table anew from the present
    // writer (only after checking that a change of output is intended).
    if (const char* write = std::getenv("ORV_WRITER_GOLDEN_WRITE"); write && *write == '1') {
        std::ofstream out(kTable);
        out << "# file, FNV-1a 64 of Text(), of the export (export stamps of now masked)\n";
        for (const std::string& file : CorpusFiles()) {
            const Sums sums = Checksums(kRoot + "/" + file);
            out << file << ' ' << sums.text << ' ' << sums.exported << '\n';
        }
        GTEST_SKIP() << "table written to " << kTable;
    }
    std::ifstream table(kTable);
    ASSERT_TRUE(table) << kTable;
    std::string line;
    int checked = 0;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string file, text, exported;
        fields >> file >> text >> exported;
        // Files added to the corpora later are not in the table; a file it
        // names must still be there.
        const Sums sums = Checksums(kRoot + "/" + file);
        EXPECT_EQ(sums.text, text) << "Text() of " << file;
        EXPECT_EQ(sums.exported, exported) << "export of " << file;
        ++checked;
    }
    EXPECT_GT(checked, 200);
}

}  // namespace
