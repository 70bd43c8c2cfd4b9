/*
 * Builds the form-encoded or multipart requests for the portal's remote methods, sends them
 * through the base web service and reads the portal's common reply members. An OrvPortalRequest
 * gathers the object path, header and body of one call. BodyForm or QueryForm must come first,
 * because the query_ flag they set decides whether later fields go into the body or into the
 * object path. Each remote method fills a request and hands it to one of the call helpers, which
 * open the connection, write a command row to the log, post the request and write an answer row.
 * The evaluating CallJson stores the return code, message, error list and evaluated flag;
 * ReturnCode, Message, GetError and Login read them after the call.
 */
#include "portal/OrvWebServiceJoomla.h"

#include "app/OrvLanguageLib.h"
#include "base/OrvText.h"
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "app/OrvCalendarConfig.h"

// ---------------------------------------------------------------------------
// OrvPortalRequest

void OrvPortalRequest::BodyForm(const char* prefix)
{
    // Later Field and Append calls go to the body. The prefix starts it without a leading "&", and
    // each Field then adds "&name=value" after it.
    query_ = false;
    body.Append(prefix);
}

void OrvPortalRequest::QueryForm(const std::string& servicePath, const char* prefix)
{
    // Later fields go into the object path, so they travel in the request path and not in the
    // body.
    query_ = true;
    // The service path and the prefix are joined as they stand, with no separator added here.
    object.Append(servicePath);
    object.Append(prefix);
}

// Adds no "&", so it can complete a prefix that ends in "name=": "...&eventid=" followed by "42"
// gives "...&eventid=42".
void OrvPortalRequest::Append(const char* text)
{
    (query_ ? object : body).Append(text);
}

void OrvPortalRequest::Field(const char* name, const char* value)
{
    // The value is appended unencoded, and a null value gives "&name=".
    OrvHTTPBuffer& target = query_ ? object : body;
    target.Append("&");
    target.Append(name);
    target.Append("=");
    target.Append(value ? value : "");
}

void OrvPortalRequest::FieldBytes(const char* name, const char* value)
{
    // Every byte outside letters, digits, "-", "_" and "." becomes "%" and two upper-case hex
    // digits. For example, "a b&c" gives "a%20b%26c", and byte 0xE4 gives hex[14] then hex[4],
    // that is "%E4".
    static const char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(value ? value : ""); *p; ++p) {
        unsigned char c = *p;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.') {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 15];
        }
    }
    // The text is already encoded, so the plain Field appends it unchanged.
    Field(name, encoded);
}

void OrvPortalRequest::Field(const char* name, int value)
{
    // Sent as decimal text, so -5 becomes "&name=-5".
    Field(name, std::to_string(value).c_str());
}

void OrvPortalRequest::FieldEncoded(const char* name, const char* value)
{
    Field(name, OrvFormEncode(value));
}

void OrvPortalRequest::Data(const char* name, const char* value)
{
    // The data fields carry whole JSON texts (records, lists), sent as they
    // stand; the portal reads such a value up to its closing bracket.
    body.Append(name);
    // Data writes no "&" before the name, so it is meant to be the whole body of a query-form call
    // while the fields stay in the object path.
    body.Append("=");
    body.Append(value ? value : "");
}

void OrvPortalRequest::Multipart(const char* fileName, const char* bytes, size_t length, const char* contentTypeName)
{
    // A fixed boundary that happens to be in the bytes would end the part
    // there, and the portal would store only what came before it.
    const std::string boundary = OrvMultipartBoundary(bytes, length);
    // Any earlier header content is dropped, so the request carries only the multipart header
    // block for this boundary.
    header.Clear();
    OrvMultipartHeader(header, boundary);
    OrvMultipartOpen(body, boundary, fileName, contentTypeName);
    // The buffer's Append takes an int length, so the bytes go in slices of at most 2^30. For
    // example, 2^30 + 10 bytes are appended as 1073741824 bytes and then 10.
    size_t left = length;
    const char* p = bytes;
    while (left > 0) {
        int slice = left > (1u << 30) ? (1 << 30) : static_cast<int>(left);
        body.Append(slice, p);
        p += slice;
        left -= static_cast<size_t>(slice);
    }
    // The closing boundary follows the last slice, so the part holds all length bytes.
    OrvMultipartClose(body, boundary);
}

void OrvPortalRequest::MultipartFile(const char* fileName, const char* localPath)
{
    // The boundary is chosen against the file's bytes, so they are read first.
    OrvHTTPBuffer file;
    // localPath is also passed as the content-type name, so the part's type follows the local
    // file's extension and not fileName.
    file.AppendFile(localPath);  // a file that cannot be mapped leaves the part empty
    Multipart(fileName, file.Data(), file.Length(), localPath);
}

// ---------------------------------------------------------------------------
// OrvWebServiceJoomla

OrvWebServiceJoomla::OrvWebServiceJoomla() = default;

// Host and service path go to the base class unchanged.
OrvWebServiceJoomla::OrvWebServiceJoomla(const std::string& host, const std::string& servicePath)
    : OrvWebService(host, servicePath)
{
}

OrvWebServiceJoomla::~OrvWebServiceJoomla() = default;

namespace {

// 64 hexadecimal digits, in lower case; anything else counts as no hash.
std::string AnnouncedSHA256(const std::string& text)
{
    // Upper-case hex digits are folded to lower case, so an upper-case 64-digit hash is kept in
    // lower case. Any other length, or any character that is not a hex digit, gives an empty
    // string.
    if (text.size() != 64) return {};
    std::string hex;
    for (char c : text) {
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return {};
        hex += c;
    }
    return hex;
}

// A size sent as a string of digits (the portal's way with numbers) or as
// a number; -1 when there is none or it is not a whole count of bytes.
int64_t AnnouncedSize(const json::UnknownElement& element)
{
    // The element is first read as a string. When that reading is empty, it is read as a number
    // instead.
    const std::string& text = static_cast<const json::String&>(element).Value();
    if (!text.empty()) {
        // More than 18 digits is rejected, so strtoll stays below the int64 limit of 19 digits.
        // For example, "1048576" gives 1048576, and "12a" gives -1.
        if (text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) return -1;
        return std::strtoll(text.c_str(), nullptr, 10);
    }
    const double number = static_cast<const json::Number&>(element).Value();
    // The bound 9.0e15 lies below 2^53, where doubles still hold every whole number exactly. A
    // fractional 12.5 fails the equality test, and 0 fails ">= 1"; both give -1.
    if (number >= 1 && number < 9.0e15 && number == static_cast<double>(static_cast<int64_t>(number)))
        return static_cast<int64_t>(number);
    return -1;
}

}  // namespace

// strtol reads leading digits only, so "42" gives 42, "12x" gives 12, and "abc" or an empty string
// gives 0.
int OrvWebServiceJoomla::IntegerOf(const json::UnknownElement& element)
{
    const json::String& s = element;
    return static_cast<int>(std::strtol(s.Value().c_str(), nullptr, 10));
}

int OrvWebServiceJoomla::CallJson(OrvHTTPBuffer& object, OrvHTTPBuffer& header, OrvHTTPBuffer& body,
                                  json::Object& result)
{
    // These are reset before the call, so after a failed transport ReturnCode is -1, Message is
    // empty and evaluated_ is false. Login relies on evaluated_ to tell that case from a portal
    // error.
    returnCode_ = -1;
    message_.clear();
    evaluated_ = false;
    // The base call does the transport and parsing. Its non-zero result is passed on without
    // reading any reply member.
    int rc = OrvWebService::CallJson(object, header, body, result);
    if (rc != 0) return rc;
    evaluated_ = true;
    // The portal sends its numbers as strings; anything else reads as 0.
    returnCode_ = IntegerOf(result["retcode"]);
    json::String& message = result["message"];
    message_ = message.Value();
    json::Array& errors = result["error"];
    // A copy is kept so that GetError and ErrorList can read it after result has gone out of
    // scope.
    errorList_ = errors;
    return 0;
}

int OrvWebServiceJoomla::GetError(int* code, std::string* item, std::string* message, std::string* native) const
{
    // An empty list returns 100 and leaves every output untouched.
    if (errorList_.Empty()) return 100;
    // Only the first entry is reported; further entries are reached through ErrorList.
    const json::Object& entry = errorList_[0];
    if (code) *code = IntegerOf(entry["error"]);
    if (item) *item = static_cast<const json::String&>(entry["item"]).Value();
    if (message) *message = static_cast<const json::String&>(entry["message"]).Value();
    if (native) *native = static_cast<const json::String&>(entry["native"]).Value();
    return 0;
}

int OrvWebServiceJoomla::CallMethod(const char* command, OrvPortalRequest& request, json::Object& result,
                                    OrvAnswerStyle style)
{
    Connect();  // the first request recreates the log: before its command row
    // The command row is written before posting, so a failed call still shows what was sent.
    Log("Befehl", command, 0);
    if (style == ORV_ANSWER_UNEVALUATED) {
        // The base CallJson is used, so returnCode_, message_ and evaluated_ keep their values
        // from the latest evaluated call. Any reply that arrives counts as success.
        if (OrvWebService::CallJson(request.object, request.header, request.body, result) != 0) return -1;
        Log("Antwort", "OK", 0);
        return 0;
    }
    if (CallJson(request.object, request.header, request.body, result) != 0) return -1;
    // rc is returned unchanged in every style; the style changes only the answer row. For example,
    // 100 under ORV_ANSWER_NO_UPDATES logs OrvText(426) with 100 and still returns 100.
    int rc = returnCode_;
    if (rc == 0) {
        Log("Antwort", "OK", 0);
    } else if (rc == 100 && style == ORV_ANSWER_NOTHING_OK) {
        Log("Antwort", "OK", 100);
    } else if (rc == 100 && style == ORV_ANSWER_NO_UPDATES) {
        Log("Antwort", OrvText(426), 100);
    } else {
        // Covers every non-zero code not handled above, including 100 under ORV_ANSWER_RETCODE,
        // which logs the portal's message with code 100.
        Log("Antwort", message_.c_str(), rc);
    }
    return rc;
}

int OrvWebServiceJoomla::CallBuffer(const std::string& command, OrvPortalRequest& request, OrvHTTPBuffer& response)
{
    Connect();  // the first request recreates the log: before its command row
    Log("Befehl", command.c_str(), 0);
    // The reply is left in response unparsed; any reply that arrives gives 0.
    if (PostToBuffer(request.object, request.header, request.body, response) != 0) return -1;
    Log("Antwort", "OK", 0);
    return 0;
}

int OrvWebServiceJoomla::CallStream(const std::string& command, OrvPortalRequest& request, std::ostream& stream)
{
    Connect();  // the first request recreates the log: before its command row
    Log("Befehl", command.c_str(), 0);
    if (PostToStream(request.object, request.header, request.body, stream) != 0) return -1;
    Log("Antwort", "OK", 0);
    return 0;
}

int OrvWebServiceJoomla::CallDownload(const std::string& command, OrvPortalRequest& request,
                                      const std::string& directory, std::string& path)
{
    // The record is cleared first, so LastDownload shows an empty path unless this call stores a
    // file.
    lastDownload_ = OrvDownloadedFile();
    Connect();  // the first request recreates the log: before its command row
    Log("Befehl", command.c_str(), 0);
    std::string temporary;
    OrvDownloadedFile info;
    // PostToFile writes the reply to a temporary file in directory, and its name comes back in
    // temporary.
    if (PostToFile(request.object, request.header, request.body, directory, temporary, info) != 0) return -1;
    // An error page must not be stored as the file asked for.
    if (HttpStatus() != 0 && HttpStatus() != 200) {
        ::unlink(temporary.c_str());
        // Status 0 is let through above; any other status besides 200 deletes the temporary file
        // and fails with -1.
        Log("Fehler", ("Der Server meldet den HTTP-Status " + std::to_string(HttpStatus())).c_str(), -1);
        return -1;
    }
    std::string stored;
    // Only -1 fails here. Any other result with an empty stored path, such as a reply that was no
    // attachment, returns 0 with path and lastDownload_ untouched.
    if (StoreDownload(temporary, directory, stored) == -1) return -1;
    if (!stored.empty()) {
        path = stored;
        info.path = stored;
        // The name the server gave in Content-Disposition is kept, not the stored file's name.
        info.name = OrvAttachmentFileName(HeaderContentDisposition());
        lastDownload_ = info;
    }
    Log("Antwort", "OK", 0);
    return 0;
}

// --- login, users, application -----------------------------------------------

int OrvWebServiceJoomla::Login(const char* userName, const char* password, int remember)
{
    // Null arguments keep the values stored earlier, so Login() with no arguments logs in again
    // with the latest credentials.
    if (userName) userName_ = userName;
    if (password) password_ = password;
    if (remember >= 0) remember_ = remember;
    OrvPortalRequest r;
    r.BodyForm("rpc_method=V001_User_Login&rpc_accept=json");
    // Both values are converted and URL-encoded, so characters such as "&" in a password cannot
    // split the form.
    r.FieldEncoded("username", userName_.c_str());
    r.FieldEncoded("password", password_.c_str());
    json::Object result;
    // The password never reaches the log.
    int rc = CallMethod("Login( '" + userName_ + "', '******' )", r, result, ORV_ANSWER_RETCODE);
    if (!evaluated_) return -1;  // the request did not complete: the client state stays
    // The state stays 0 unless the login succeeded and the reply holds a person. A refused login
    // therefore still stores state 0.
    int state = 0;
    if (rc == 0) {
        const json::Object& person = result["result"]["person"];
        // clientstate arrives as a string of digits and is read with IntegerOf.
        if (!person.Empty()) state = IntegerOf(person["clientstate"]);
    }
    // Without a configuration object, the state is read but not stored.
    if (OrvCalendarConfig* cfg = Config()) cfg->SetClientState(state);
    return rc;
}

int OrvWebServiceJoomla::Logout()
{
    OrvPortalRequest r;
    r.BodyForm("rpc_method=V001_User_Logout&rpc_accept=json");
    json::Object result;
    return CallMethod("Logout()", r, result, ORV_ANSWER_RETCODE);
}

int OrvWebServiceJoomla::CheckUpdate(std::string& history, std::string& version)
{
    OrvPortalRequest r;
    r.BodyForm("rpc_method=V001_Application_CheckUpdate&rpc_accept=json");
    // Name and version are sent unencoded through the plain Field.
    r.Field("application", ORV_APPLICATION_NAME);
    r.Field("version", ORV_APPLICATION_VERSION);
    json::Object result;
    std::string command =
        std::string("CheckUpdate( '") + ORV_APPLICATION_NAME + "', '" + ORV_APPLICATION_VERSION + "')";
    // The offer is cleared first, so after a failure or a 100 it has no version, no hash and size
    // -1.
    lastOffer_ = OrvUpdateOffer();
    // ORV_ANSWER_NO_UPDATES logs a 100 with the "no updates" text, but 100 is still returned.
    int rc = CallMethod(command, r, result, ORV_ANSWER_NO_UPDATES);
    if (rc == 0) {
        history = static_cast<json::String&>(result["result"]["history"]).Value();
        version = static_cast<json::String&>(result["result"]["version"]).Value();
        const json::Object& offer = result["result"];
        lastOffer_.version = version;
        lastOffer_.origin = ReplyOrigin();
        lastOffer_.sha256 = AnnouncedSHA256(static_cast<const json::String&>(offer["sha256"]).Value());
        // The size is read only when a valid hash came with it. A reply with size "2048" but no
        // sha256 leaves size at -1.
        if (!lastOffer_.sha256.empty()) lastOffer_.size = AnnouncedSize(offer["size"]);
    }
    return rc;
}

int OrvWebServiceJoomla::DownloadUpdate(const std::string& version, std::string& filePath)
{
    // On input filePath names the target directory; CallDownload overwrites it with the stored
    // file's full path.
    std::string directory = filePath;
    if (directory.empty()) {
        OrvCalendarConfig* cfg = Config();
        // Without a configuration object, the relative directory "Update" is used.
        directory = cfg ? cfg->GetUpdateDirectory() : "Update";
    }
    OrvPortalRequest r;
    r.BodyForm("rpc_method=V001_Application_DownloadUpdate&rpc_accept=file");
    r.Field("application", ORV_APPLICATION_NAME);
    r.Field("version", version);
    // This text goes only to the log; the request itself carries the version field.
    std::string command = std::string("DownloadUpdate( '") + ORV_APPLICATION_NAME + "_" + version + "_setup.exe' )";
    return CallDownload(command, r, directory, filePath);
}

int OrvWebServiceJoomla::UserList(json::Array& userList)
{
    OrvPortalRequest r;
    // In query form the method name travels in the object path, and the body stays empty.
    r.QueryForm(ServicePath(), "rpc_accept=json&rpc_method=V001_User_List");
    json::Object result;
    // Not evaluated, so 0 is returned once a reply arrives, even when the portal reported an
    // error.
    int rc = CallMethod("UserList( )", r, result, ORV_ANSWER_UNEVALUATED);
    if (rc != 0) return rc;
    userList = static_cast<json::Array&>(result["result"]["userlist"]);
    return 0;
}

int OrvWebServiceJoomla::Register(const std::string& userRecord, bool& blocked)
{
    OrvPortalRequest r;
    r.QueryForm(ServicePath(), "rpc_accept=json&rpc_method=V001_User_Register");
    // The user record is sent as it stands as the body "user=...".
    r.Data("user", userRecord);
    json::Object result;
    int rc = CallMethod("Register( )", r, result, ORV_ANSWER_RETCODE);
    // block arrives as a digit string; any non-zero value marks the user as blocked. blocked is
    // left untouched unless rc is 0.
    if (rc == 0) blocked = IntegerOf(result["result"]["block"]) != 0;
    return rc;
}

int OrvWebServiceJoomla::UserSetCategories(const std::string& categories)
{
    OrvPortalRequest r;
    r.QueryForm(ServicePath(), "rpc_accept=json&rpc_method=V001_User_SetCategories");
    r.Data("categories", categories);
    json::Object result;
    return CallMethod("UserSetCategories()", r, result, ORV_ANSWER_RETCODE);
}

int OrvWebServiceJoomla::UserSetBackendQueries(int userID, const std::string& queryList)
{
    OrvPortalRequest r;
    r.QueryForm(ServicePath(), "rpc_accept=json&rpc_method=V001_User_SetBackendQueries");
    // In query form this field goes to the object path, while Data below fills the body.
    r.Field("userid", userID);
    r.Data("querylist", queryList);
    json::Object result;
    return CallMethod("UserSetBackendQueries( )", r, result, ORV_ANSWER_RETCODE);
}

int OrvWebServiceJoomla::UserGetBackendQueries(int userID, json::Array& queryList)
{
    OrvPortalRequest r;
    r.BodyForm("rpc_method=V001_User_GetBackendQueries&rpc_accept=json");
    r.Field("userid", userID);
    json::Object result;
    // A 100 is logged as "OK" but still returned, and queryList is filled only on 0.
    int rc = CallMethod("UserGetBackendQueries( )", r, result, ORV_ANSWER_NOTHING_OK);
    if (rc == 0) queryList = static_cast<json::Array&>(result["result"]["querylist"]);
    return rc;
}

int OrvWebServiceJoomla::ApplicationGetConfig(json::Object& config)
{
    OrvPortalRequest r;
    r.BodyForm("rpc_method=V001_Application_GetConfig&rpc_accept=json");
    json::Object result;
    int rc = CallMethod("ApplicationGetConfig( )", r, result, ORV_ANSWER_NOTHING_OK);
    // config is replaced only on 0; a 100 leaves it as it was.
    if (rc == 0) config = static_cast<json::Object&>(result["result"]["config"]);
    return rc;
}

int OrvWebServiceJoomla::GeoDetectLocation(std::string& country, std::string& zip, std::string& city)
{
    OrvPortalRequest r;
    r.QueryForm(ServicePath(), "rpc_accept=json&rpc_method=V001_Geo_DetectLocation");
    // Only non-empty inputs are sent, unencoded, in the object path.
    if (!country.empty()) r.Field("country", country);
    if (!zip.empty()) r.Field("zip", zip);
    if (!city.empty()) r.Field("city", city);
    json::Object result;
    int rc = CallMethod("GeoDetectLocation( )", r, result, ORV_ANSWER_RETCODE);
    if (rc == 0) {
        json::UnknownElement& location = result["result"]["location"];
        // On 0 all three references are overwritten with the reply's location. Any other code
        // leaves the inputs as they were.
        country = static_cast<json::String&>(location["country"]).Value();
        zip = static_cast<json::String&>(location["zip"]).Value();
        city = static_cast<json::String&>(location["city"]).Value();
    }
    return rc;
}
