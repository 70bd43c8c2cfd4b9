// Request buffers, value encoding, the multipart layout and download names.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "PortalClientSupport.h"
#include "base/OrvText.h"
#include "portal/OrvWebServiceJoomla.h"

namespace {

// --- buffer growth ------------------------------------------------------------

struct GrowthCase {
    // Label passed to SCOPED_TRACE, so a failing expectation names the case it came from.
    const char* name;
    std::vector<int> appends;  // lengths appended in order
    size_t capacity;           // expected capacity afterwards
};

// The cases fix the growth rule: the first append gets at least 2048, and an append that would
// pass the capacity raises it to the new total plus 2048. Example: 2000 then 100 gives a total of
// 2100 > 2048, so 2100 + 2048 = 4148; a further 3000 gives 5100 > 4148, so 5100 + 2048 = 7148.
TEST(OrvHTTPBufferTest, GrowsByTheDocumentedSteps)
{
    const GrowthCase cases[] = {
        {"small first append", {10}, 2048},
        {"first append beyond 2048", {3000}, 5048},
        {"exactly 2048", {2048}, 2048},
        {"fits after growth is not needed", {2000, 48}, 2048},
        {"overflow grows to length + 2048", {2000, 100}, 4148},
        {"second overflow", {2000, 100, 3000}, 7148},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OrvHTTPBuffer b;
        std::string expected;
        for (size_t i = 0; i < c.appends.size(); ++i) {
            // Each append uses its own letter ('a', 'b', ...), so appending out of order or twice
            // shows up in the String() comparison.
            std::string piece(static_cast<size_t>(c.appends[i]), static_cast<char>('a' + i));
            // Append is expected to return the count of bytes it took.
            EXPECT_EQ(b.Append(static_cast<int>(piece.size()), piece.data()), c.appends[i]);
            expected += piece;
        }
        EXPECT_EQ(b.Capacity(), c.capacity);
        ASSERT_EQ(b.Length(), expected.size());
        EXPECT_EQ(b.String(), expected);
        // A zero byte must follow the content even when length equals capacity ("exactly 2048"),
        // so Capacity() is expected not to count it.
        EXPECT_EQ(b.Data()[b.Length()], '\0');
    }
}

// 3000 bytes grow the buffer to 5048; Clear must drop only the length, leaving that capacity for
// reuse and an empty terminated text.
TEST(OrvHTTPBufferTest, ClearKeepsCapacityAndTerminates)
{
    OrvHTTPBuffer b;
    b.Append(std::string(3000, 'x'));
    size_t cap = b.Capacity();
    b.Clear();
    EXPECT_EQ(b.Length(), 0u);
    EXPECT_EQ(b.Capacity(), cap);
    EXPECT_STREQ(b.Text(), "");
    b.Append("abc");
    EXPECT_EQ(b.String(), "abc");
}

// AppendFile returns the byte count on success and a negative value on failure, and a failure must
// leave the buffer exactly as it was.
TEST(OrvHTTPBufferTest, AppendFileAddsTheWholeFileOrNothing)
{
    std::string dir = orvtest::MakeTempDir("orvbuf");
    // Built with an explicit length of 11 so the embedded zero byte and the 0xff byte are kept; a
    // binary file must be copied through both.
    std::string bytes("bin\0ary\r\n\xff", 11);
    orvtest::WriteFile(dir + "/f.bin", bytes);
    orvtest::WriteFile(dir + "/empty", "");

    OrvHTTPBuffer b;
    b.Append("head:");
    EXPECT_EQ(b.AppendFile((dir + "/f.bin").c_str()), 11);
    EXPECT_EQ(b.String(), "head:" + bytes);

    int missing = b.AppendFile((dir + "/missing").c_str());
    EXPECT_LT(missing, 0);
    EXPECT_EQ(b.String(), "head:" + bytes);

    EXPECT_LT(b.AppendFile(dir.c_str()), 0);  // a directory is no file
    // An empty file is a success that adds nothing: 0, not an error.
    EXPECT_EQ(b.AppendFile((dir + "/empty").c_str()), 0);
    EXPECT_EQ(b.String(), "head:" + bytes);
    orvtest::RemoveTree(dir);
}

// --- encoded values -------------------------------------------------------------

TEST(OrvPortalEncodeTest, PercentEncodesTheUtf8Bytes)
{
    // Letters, digits, '.', '/', '[', ']' and '\\' pass unchanged, while space becomes %20 rather
    // than '+'. '-', '_', '~', quotes and the form characters are escaped with uppercase hex, one
    // escape per UTF-8 byte.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a b-c.d/e", "a%20b%2Dc.d/e"},
        {"M\xC3\xBCller", "M%C3%BCller"},           // u umlaut: two UTF-8 bytes
        {"Stra\xC3\x9F" "e", "Stra%C3%9Fe"},
        {"\xE2\x82\xAC", "%E2%82%AC"},                  // euro sign
        {"[a]\\b", "[a]\\b"},                   // kept as they are
        {"&=+%?#", "%26%3D%2B%25%3F%23"},
        {"_~'\"", "%5F%7E%27%22"},
        {"AZaz09", "AZaz09"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(std::string(OrvFormEncode(c.in)), c.out);
    }
    // A null input must give an empty text, not a crash.
    EXPECT_EQ(std::string(OrvFormEncode(nullptr)), "");
}

// --- request forms -----------------------------------------------------------------

TEST(OrvPortalRequestTest, BodyFormPutsFieldsInTheBody)
{
    // BodyForm seeds the body; each field is then added with a leading '&'. FieldEncoded escapes
    // its value, the string Field copies it raw (the space stays), and the integer Field writes
    // the sign.
    OrvPortalRequest r;
    r.BodyForm("rpc_method=V001_User_Login&rpc_accept=json");
    r.FieldEncoded("username", "Hans M\xC3\xBCller");
    r.Field("password", "as is");
    r.Field("userid", -12);
    EXPECT_TRUE(r.object.Empty());
    EXPECT_TRUE(r.header.Empty());
    EXPECT_EQ(r.body.String(),
              "rpc_method=V001_User_Login&rpc_accept=json&username=Hans%20M%C3%BCller&password=as is&userid=-12");
}

// With QueryForm, fields join the query in object after the given prefix, while Data starts the
// body with no leading '&'.
TEST(OrvPortalRequestTest, QueryFormPutsFieldsInTheObjectAndDataInTheBody)
{
    OrvPortalRequest r;
    r.QueryForm("rpc.php?", "rpc_accept=json&rpc_method=V001_User_SetBackendQueries");
    r.Field("userid", 7);
    r.Data("querylist", "[{\"name\":\"A\"}]");
    EXPECT_EQ(r.object.String(), "rpc.php?rpc_accept=json&rpc_method=V001_User_SetBackendQueries&userid=7");
    EXPECT_EQ(r.body.String(), "querylist=[{\"name\":\"A\"}]");
}

TEST(OrvPortalRequestTest, DataTextsGoAsTheyStand)
{
    // Data values are not escaped, even '&', '%' or '+', and an empty one still yields "user=".
    const char* texts[] = {
        "{\"password\":\"a&b\"}",
        "[\"100%\",\"1+1=2\"]",
        "",
    };
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        OrvPortalRequest r;
        r.QueryForm("rpc.php?", "rpc_accept=json");
        r.Data("user", t);
        EXPECT_EQ(r.body.String(), std::string("user=") + t);
        EXPECT_EQ(r.object.String(), "rpc.php?rpc_accept=json");
    }
}

// --- multipart layout ----------------------------------------------------------------

TEST(OrvPortalContentTypeTest, ByExactExtension)
{
    // Only the exact, case-sensitive text after the last dot decides the type; unknown or missing
    // extensions fall back to application/octet-stream. text/plain is the only type here with an
    // empty transfer encoding.
    const struct {
        const char* name;
        const char* type;
        const char* encoding;
    } cases[] = {
        {"noextension", "application/octet-stream", "binary"},
        {"trailingdot.", "application/octet-stream", "binary"},
        {"notiz.txt", "text/plain", ""},
        {"bild.gif", "image/gif", "binary"},
        {"bild.jpg", "image/jpeg", "binary"},
        {"BILD.JPG", "application/octet-stream", "binary"},  // comparison is case-sensitive
        {"bild.png", "image/png", "binary"},
        {"flyer.pdf", "application/pdf", "binary"},
        {"file.cal", "application/octet-stream", "binary"},
        {"archiv.tar.gz", "application/octet-stream", "binary"},
        {"only.jpg.txt", "text/plain", ""},                 // the last dot counts
        {"", "application/octet-stream", "binary"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string type, encoding;
        OrvPortalContentType(c.name, type, encoding);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(encoding, c.encoding);
    }
}

// The boundary a multipart header names.
std::string BoundaryOf(const std::string& header)
{
    const std::string key = "boundary=";
    // Returns empty when the header names no boundary, which the tests then reject with
    // ASSERT_FALSE.
    size_t at = header.find(key);
    if (at == std::string::npos) return {};
    at += key.size();
    // If no CRLF follows, find yields npos, and npos - at makes substr take the rest of the
    // header.
    return header.substr(at, header.find("\r\n", at) - at);
}

// expected written with the placeholder "BOUNDARY".
std::string WithBoundary(std::string expected, const std::string& boundary)
{
    for (size_t at = expected.find("BOUNDARY"); at != std::string::npos; at = expected.find("BOUNDARY", at))
        expected.replace(at, 8, boundary);
    return expected;
}

// A null typeName takes the type from fileName; a given typeName chooses the type while the
// disposition keeps fileName. text/plain parts carry no Content-Transfer-Encoding line.
TEST(OrvPortalMultipartTest, HeaderAndBodyBytes)
{
    const struct {
        const char* fileName;
        const char* typeName;  // null: the file name
        std::string part;
        std::string expectedBody;
    } cases[] = {
        {"bild.jpg", nullptr, std::string("\xff\xd8\0\x01", 4),
         "--BOUNDARY\r\n"
         "Content-Disposition: form-data; name=\"Datei\"; filename=\"bild.jpg\"\r\n"
         "Content-Type: image/jpeg\r\n"
         "Content-Transfer-Encoding: binary\r\n"
         "\r\n" +
             std::string("\xff\xd8\0\x01", 4) +
             "\r\n--BOUNDARY--\r\n"},
        {"notiz.txt", nullptr, "Hallo",
         "--BOUNDARY\r\n"
         "Content-Disposition: form-data; name=\"Datei\"; filename=\"notiz.txt\"\r\n"
         "Content-Type: text/plain\r\n"
         "\r\n"
         "Hallo\r\n--BOUNDARY--\r\n"},
        // An event's calendar text goes under the event's name, typed as "file.cal".
        {"Salsa Night", "file.cal", "BEGIN:VEVENT\r\nEND:VEVENT\r\n",
         "--BOUNDARY\r\n"
         "Content-Disposition: form-data; name=\"Datei\"; filename=\"Salsa Night\"\r\n"
         "Content-Type: application/octet-stream\r\n"
         "Content-Transfer-Encoding: binary\r\n"
         "\r\n"
         "BEGIN:VEVENT\r\nEND:VEVENT\r\n\r\n--BOUNDARY--\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName);
        OrvPortalRequest r;
        r.QueryForm("rpc.php?", "rpc_accept=json&rpc_method=V001_Event_SetFile&eventid=");
        // Append extends the object, so the event id completes the query left open by "eventid=".
        r.Append("12");
        r.Multipart(c.fileName, c.part.data(), c.part.size(), c.typeName);
        // The boundary is drawn at random per request, so it is read back from the header before
        // the expected body is built.
        const std::string b = BoundaryOf(r.header.String());
        ASSERT_FALSE(b.empty()) << r.header.String();
        EXPECT_EQ(r.header.String(),
                  "Content-Type: multipart/form-data; boundary=" + b + "\r\nKeep-Alive: 115\r\nAccept: */*");
        EXPECT_EQ(r.body.String(), WithBoundary(c.expectedBody, b));
        EXPECT_EQ(r.object.String(), "rpc.php?rpc_accept=json&rpc_method=V001_Event_SetFile&eventid=12");
    }
}

TEST(OrvPortalMultipartTest, FilePartTakesTypeFromLocalPathAndSurvivesMissingFile)
{
    std::string dir = orvtest::MakeTempDir("orvmp");
    orvtest::WriteFile(dir + "/local.png", "PNGDATA");
    OrvPortalRequest r;
    // The disposition uses the portal name, but the type comes from the local path: .png, not
    // .jpg.
    r.MultipartFile("portalname.jpg", (dir + "/local.png").c_str());
    EXPECT_NE(r.body.String().find("filename=\"portalname.jpg\"\r\nContent-Type: image/png\r\n"), std::string::npos);
    EXPECT_NE(r.body.String().find("\r\n\r\nPNGDATA\r\n--" + BoundaryOf(r.header.String()) + "--\r\n"),
              std::string::npos);

    OrvPortalRequest missing;
    // A missing local file still yields a complete part with the path's type and empty content
    // between the blank line and the close delimiter.
    missing.MultipartFile("x.pdf", (dir + "/gone.pdf").c_str());
    EXPECT_NE(missing.body.String().find("Content-Type: application/pdf\r\nContent-Transfer-Encoding: binary\r\n\r\n"
                                         "\r\n--" +
                                         BoundaryOf(missing.header.String()) + "--\r\n"),
              std::string::npos);
    orvtest::RemoveTree(dir);
}

// Each request draws its own boundary; one that occurs in the content
// would end the part there, so it is drawn again.
TEST(OrvPortalMultipartTest, BoundaryIsDrawnPerRequestAndNeverInTheContent)
{
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const std::string b = OrvMultipartBoundary("", 0);
        // The multipart standard caps a boundary at 70 characters; the lower bound demands enough
        // random characters to make a clash unlikely.
        EXPECT_LE(b.size(), 70u) << b;
        EXPECT_GE(b.size(), 27u) << "too few random characters: " << b;
        EXPECT_EQ(b.find_first_not_of("-0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"),
                  std::string::npos)
            << b;
        seen.insert(b);
    }
    // Twenty draws must give twenty different boundaries.
    EXPECT_EQ(seen.size(), 20u);

    struct Case {
        const char* what;
        std::string content;
        std::vector<std::string> candidates;
        std::string chosen;
    };
    // A candidate is rejected if it occurs anywhere in the content, not only as a delimiter line.
    const Case cases[] = {
        {"first candidate is free", "plain bytes", {"aaa", "bbb"}, "aaa"},
        {"first occurs as a delimiter", "x\r\n--aaa--\r\ny", {"aaa", "bbb"}, "bbb"},
        {"first occurs inside a line", "xaaay", {"aaa", "bbb"}, "bbb"},
        {"several occur", std::string("aaa\0bbb", 7), {"aaa", "bbb", "ccc"}, "ccc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        size_t next = 0;
        const std::string b = OrvMultipartBoundary(c.content.data(), c.content.size(),
                                                   [&] { return c.candidates.at(next++); });
        EXPECT_EQ(b, c.chosen);
    }
    // A request's body carries its own boundary, not one from the content.
    const std::string data = "vorher\r\n--231991966824484--\r\nnachher";
    OrvPortalRequest r;
    r.Multipart("a.bin", data.data(), data.size());
    const std::string b = BoundaryOf(r.header.String());
    EXPECT_EQ(data.find(b), std::string::npos);
    // The fixed pieces "\r\n", "\r\n--" and "--\r\n" add 2 + 4 + 4 = 10 bytes. Matching at size -
    // data - boundary - 10 proves the content and the close delimiter end the body.
    EXPECT_EQ(r.body.String().rfind("\r\n" + data + "\r\n--" + b + "--\r\n"),
              r.body.String().size() - data.size() - b.size() - 10);
}

// --- download names ----------------------------------------------------------------------

TEST(OrvAttachmentFileNameTest, OnlyPlainNamesOfAttachments)
{
    // Only an "attachment" disposition with a terminated, non-empty quoted name is accepted. Any
    // '/' or '\\', "." or "..", or a line break gives an empty name. Leading dots inside a longer
    // name are allowed.
    const struct {
        const char* header;
        const char* name;
    } cases[] = {
        {"attachment; filename=\"OrvCalendar_1.0.12_setup.exe\"", "OrvCalendar_1.0.12_setup.exe"},
        {"attachment; filename=\"Bild mit Leerzeichen.jpg\"; size=10", "Bild mit Leerzeichen.jpg"},
        {"inline; filename=\"a.jpg\"", ""},
        {"attachment", ""},
        {"attachment; filename=\"unterminated", ""},
        {"attachment; filename=\"\"", ""},
        {"attachment; filename=\"../evil.sh\"", ""},
        {"attachment; filename=\"sub/dir.txt\"", ""},
        {"attachment; filename=\"..\\\\evil.exe\"", ""},
        {"attachment; filename=\"/etc/passwd\"", ""},
        {"attachment; filename=\"..\"", ""},
        {"attachment; filename=\".\"", ""},
        {"attachment; filename=\"a\nb\"", ""},
        {"attachment; filename=\"..hidden\"", "..hidden"},  // a name, not a step up
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        // A rejected or absent name comes back as an empty string, never a partial one.
        EXPECT_EQ(OrvAttachmentFileName(c.header), c.name);
    }
}

}  // namespace
