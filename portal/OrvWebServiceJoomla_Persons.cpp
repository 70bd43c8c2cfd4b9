// Remote methods for the portal's address book of persons.
#include <string>

#include "app/OrvCalendarConfig.h"
#include "base/OrvText.h"
#include "model/OrvCalendar.h"
#include "portal/OrvPersonRecord.h"
#include "portal/OrvWebServiceJoomla.h"

namespace {

// Plain decimal text for ids in requests and call labels, for example 42 gives "42".
std::string Decimal(int value) { return std::to_string(value); }

// URL-encoding of the bytes as they are (no code page conversion).
std::string EncodeBytes(const char* text)
{
    // Each byte other than an ASCII letter, digit, '.', '/', '[', '\\' or ']' becomes '%' followed
    // by two uppercase hex digits. A space (0x20) becomes "%20", and the UTF-8 bytes C3 A4 become
    // "%C3%A4". A null text gives an empty string.
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; ++p) {
        unsigned char c = *p;
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                     c == '/' || c == '[' || c == '\\' || c == ']';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // The high nibble comes first: for 0xE4, c >> 4 is 14, giving 'E', and c & 15 is 4.
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

const std::string& Text(const json::Object& object, const char* member)
{
    // The returned reference points into object, so callers copy it while object is still alive.
    const json::String& value = object[member];
    return value.Value();
}

} // namespace

int OrvWebServiceJoomla::PersonSave(const char* category, const std::string& recordText, int& personID)
{
    OrvPortalRequest request;
    request.QueryForm(ServicePath(), "rpc_accept=json&rpc_method=V001_Person_Save");
    // The category field is sent only when a non-empty text is given.
    if (category && *category) request.Field("category", category);
    request.Data("person", recordText);
    json::Object result;
    int code = CallMethod("PersonSave( )", request, result, ORV_ANSWER_RETCODE);
    if (code == 0) {
        const json::Object& reply = result;
        const json::Object& data = reply["result"];
        // personID is written only when CallMethod returns 0; on failure the caller's value stays
        // as it was.
        personID = IntegerOf(data["id"]);
    }
    return code;
}

int OrvWebServiceJoomla::PersonRead(int personID, const char* fullName, json::Object& person)
{
    OrvPortalRequest request;
    request.BodyForm("rpc_method=V001_Person_Read&rpc_accept=json");
    // A non-zero id takes precedence over the name. With id 0 and an empty name, the request
    // carries neither field.
    if (personID != 0)
        request.Field("persid", personID);
    else if (fullName && *fullName)
        request.Field("fullname", EncodeBytes(fullName));
    json::Object result;
    int code = CallMethod("PersonRead( )", request, result, ORV_ANSWER_NOTHING_OK);
    if (code == 0) {
        const json::Object& reply = result;
        const json::Object& data = reply["result"];
        // person is replaced only on success; otherwise the caller's object is left untouched.
        person = data["person"];
    }
    return code;
}

int OrvWebServiceJoomla::PersonGetCategories(int personID, json::Array& table)
{
    OrvPortalRequest request;
    request.BodyForm("rpc_method=V001_Person_GetCategories&rpc_accept=json&persid=");
    // The id is appended right after "persid=", so 7 gives "...&persid=7".
    request.Append(Decimal(personID).c_str());
    json::Object result;
    int code = CallMethod("PersonGetCategories( '" + Decimal(personID) + "')", request, result,
                          ORV_ANSWER_NOTHING_OK);
    if (code == 0) {
        const json::Object& reply = result;
        const json::Object& data = reply["result"];
        table = data["table"];
    }
    return code;
}

int OrvWebServiceJoomla::PersonGetList(int category, const char* field, const char* value, const char* direction,
                                       json::Array& table)
{
    // The category number is mapped to a row whose listName is sent; an unknown number sends an
    // empty category.
    const OrvPersonCategoryRow* row = OrvPersonCategory(category);
    const char* f = field ? field : "";
    const char* v = value ? value : "";
    const char* d = direction ? direction : "";
    OrvPortalRequest request;
    request.BodyForm("rpc_method=V001_Person_GetList&rpc_accept=json&category=");
    request.Append(row ? row->listName : "");
    request.Field("field", f);
    request.Field("value", v);
    request.Field("direction", d);
    // The region is always sent, and always empty.
    request.Field("region", "");
    json::Object result;
    // The label holds field, value and direction as given, unencoded.
    std::string command = "PersonGetList( '" + Decimal(category) + "', '" + "', '" + f + "', '" + v + "', '" + d +
                          "')";
    int code = CallMethod(command, request, result, ORV_ANSWER_NOTHING_OK);
    if (code == 0) {
        const json::Object& reply = result;
        const json::Object& data = reply["result"];
        table = data["table"];
    }
    return code;
}

int OrvWebServiceJoomla::PersonSetFile(const char* fileName, int personID, const char* localPath)
{
    const char* name = fileName ? fileName : "";
    OrvPortalRequest request;
    request.QueryForm(ServicePath(), "rpc_accept=json&rpc_method=V001_Person_SetFile&persid=");
    request.Append(Decimal(personID).c_str());
    // localPath is sent as a multipart upload under the name fileName; null arguments become empty
    // strings.
    request.MultipartFile(name, localPath ? localPath : "");
    json::Object result;
    // Only the return code is passed back; the JSON result is discarded.
    return CallMethod(std::string("PersonSetFile( '") + name + "' )", request, result, ORV_ANSWER_RETCODE);
}

int OrvWebServiceJoomla::PersonGetFile(int personID, const char* fileName, std::string& localPath)
{
    OrvPortalRequest request;
    // rpc_accept=file asks for the file itself, and CallFileDownload writes it to a local path
    // that it reports through localPath.
    request.BodyForm("rpc_method=V001_Person_GetFile&rpc_accept=file&persid=");
    request.Append(Decimal(personID).c_str());
    request.FieldBytes("filename", fileName ? fileName : "");
    return CallFileDownload("PersonGetFile( '" + Decimal(personID) + "' )", request, localPath);
}

int OrvWebServiceJoomla::PersonDelFile(int personID, const char* fileName)
{
    OrvPortalRequest request;
    request.BodyForm("rpc_method=V001_Person_DeleteFile&rpc_accept=json&persid=");
    request.Append(Decimal(personID).c_str());
    request.FieldBytes("filename", fileName ? fileName : "");
    OrvHTTPBuffer response;
    // The response body is not inspected; only CallBuffer's return code is passed back.
    return CallBuffer("PersonDelFile( '" + Decimal(personID) + "' )", request, response);
}

int OrvWebServiceJoomla::PersonReadAddress(int personID, const char* fullName, OrvAddress& address)
{
    json::Object person;
    int code = PersonRead(personID, fullName, person);
    // Only an answer with a person replaces the record: a failed or empty
    // lookup must not wipe what the caller holds.
    if (code != 0) return code;
    // key, further, room01 and type are cleared but not refilled, so after a successful read they
    // are empty.
    address.key.clear();
    address.name.clear();
    address.street.clear();
    address.country.clear();
    address.zip.clear();
    address.city.clear();
    address.phone.clear();
    address.url.clear();
    address.email.clear();
    address.further.clear();
    address.room01.clear();
    address.type.clear();
    const json::Object& p = person;
    // portalId comes from the person's id, which ties the address to the portal record that was
    // read.
    address.portalId = IntegerOf(p["id"]);
    address.name = Text(p, "fullname");
    address.street = Text(p, "street");
    address.country = Text(p, "country");
    address.zip = Text(p, "zip");
    address.city = Text(p, "city");
    address.url = Text(p, "url");
    address.phone = Text(p, "phone");
    address.email = Text(p, "email");
    return code;
}
