// Remote methods for events, calendars and event files.
#include "app/OrvLanguageLib.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "app/OrvCalendarConfig.h"
#include "app/OrvProgramDirectory.h"
#include "portal/OrvWebServiceJoomla.h"

namespace {

// Turns an id into decimal text, both for appending to a prefix that ends in "eventid=" and for
// log text.
std::string Decimal(int value) { return std::to_string(value); }

// Writes bytes to a temporary file in directory and renames it to target,
// so that target is either untouched or completely replaced.
bool ReplaceFile(const std::string& directory, const std::string& target, const char* data, size_t length)
{
    // The temporary file sits in the target's own directory, so the rename below moves it within
    // one file system. mkstemp needs a writable buffer whose last six characters are "XXXXXX"; it
    // replaces them in temp.
    std::string pattern = directory + "/.orv-download-XXXXXX";
    std::string temp = pattern;
    int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    size_t done = 0;
    // A short write only advances done, and EINTR retries. Any other error leaves the loop with
    // done below length, which later fails the whole write.
    while (done < length) {
        ssize_t n = write(fd, data + done, length - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // mkstemp creates the file for the owner only; a downloaded file gets
    // the usual permissions.
    bool ok = done == length && fchmod(fd, 0644) == 0 && fsync(fd) == 0;
    // close runs even when writing failed, so the descriptor is always released, and a failed
    // close also counts as failure.
    ok = close(fd) == 0 && ok;
    if (ok && std::rename(temp.c_str(), target.c_str()) == 0) return true;
    // On any failure the temporary file is removed, so the target keeps its old contents.
    std::remove(temp.c_str());
    return false;
}

// A calendar reply is taken only when it is a whole VCALENDAR: a cut-off
// reply would otherwise replace the local calendar with part of it.
bool IsCompleteCalendar(const std::string& text)
{
    // Leading whitespace is skipped. "\r\nBEGIN:VCALENDAR...END:VCALENDAR\r\n" passes, while an
    // empty or all-whitespace text fails.
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos || text.compare(first, 15, "BEGIN:VCALENDAR") != 0) return false;
    size_t last = text.find_last_not_of(" \t\r\n");
    const std::string end = "END:VCALENDAR";
    // The length test keeps the start position of the compare from wrapping below zero when fewer
    // than 13 characters remain.
    return last + 1 >= end.size() && text.compare(last + 1 - end.size(), end.size(), end) == 0;
}

} // namespace

std::string OrvWebServiceJoomla::CalendarQueryFields(const CalendarQuery* query)
{
    std::string fields;
    // A null query or type 1 gives "&type=my". Type 2 adds userid only when it is not 0. Any type
    // other than 1, 2 or 3 gives an empty string, so no type field is sent.
    if (!query || query->type == 1) {
        fields = "&type=my";
    } else if (query->type == 2) {
        fields = "&type=user";
        if (query->userID != 0) fields += "&userid=" + Decimal(query->userID);
    } else if (query->type == 3) {
        fields = "&type=selection";
        // Empty values are skipped, and values are appended unencoded. For example, pool "x",
        // lesson and event set, and zip "123" give
        // "&type=selection&pool=x&categories=lesson+event&zip=123".
        auto text = [&fields](const char* name, const std::string& value) {
            if (value.empty()) return;
            fields += "&";
            fields += name;
            fields += "=";
            fields += value;
        };
        text("pool", query->pool);
        text("scenes", query->scenes);
        std::string categories;
        auto add = [&categories](bool wanted, const char* name) {
            if (!wanted) return;
            // Chosen categories are joined with "+", so workshop alone gives "workshop" and all
            // three give "lesson+workshop+event".
            if (!categories.empty()) categories += "+";
            categories += name;
        };
        add(query->lesson, "lesson");
        add(query->workshop, "workshop");
        add(query->event, "event");
        if (!categories.empty()) fields += "&categories=" + categories;
        text("country", query->country);
        text("zip", query->zip);
        text("city", query->city);
    }
    return fields;
}

int OrvWebServiceJoomla::UploadEvent(const char* eventName, const std::string& calendarText, int& eventID)
{
    // A null name is sent as an empty part file name and shown empty in the log.
    const char* name = eventName ? eventName : "";
    OrvPortalRequest request;
    request.QueryForm(ServicePath(), "rpc_accept=json&rpc_method=V001_Event_UploadEvent&overwrite=");
    // Completes the prefix that ends in "overwrite=", so every upload asks with overwrite=false.
    request.Append("false");
    // The content type is chosen by the fixed name "file.cal", because the event name need not
    // carry a calendar extension.
    request.Multipart(name, calendarText.data(), calendarText.size(), "file.cal");
    json::Object result;
    int code = CallMethod(std::string("UploadEvent( '") + name + "' )", request, result, ORV_ANSWER_RETCODE);
    if (code == 0) {
        const json::Object& reply = result;
        const json::Object& data = reply["result"];
        // eventid arrives as a digit string. eventID is written only when the code is 0.
        eventID = IntegerOf(data["eventid"]);
    }
    return code;
}

int OrvWebServiceJoomla::UploadEvent(const char* eventName, std::istream& calendarText, int& eventID)
{
    // The whole stream is read into memory up to its end, because Multipart needs all the bytes to
    // choose a boundary.
    std::string text((std::istreambuf_iterator<char>(calendarText)), std::istreambuf_iterator<char>());
    return UploadEvent(eventName, text, eventID);
}

int OrvWebServiceJoomla::DeleteEvent(int eventID)
{
    OrvPortalRequest request;
    request.QueryForm(ServicePath(), "rpc_accept=json&rpc_method=V001_Event_Delete&eventid=");
    // The id completes "eventid=" in the object path.
    request.Append(Decimal(eventID).c_str());
    json::Object result;
    // Not evaluated: 0 once any reply arrives, even when the portal refused the deletion.
    return CallMethod("DeleteEvent( )", request, result, ORV_ANSWER_UNEVALUATED);
}

int OrvWebServiceJoomla::GetCalendar(const CalendarQuery* query, std::ostream& stream)
{
    OrvPortalRequest request;
    request.QueryForm(ServicePath(), "rpc_accept=file&rpc_method=V001_Event_GetCalendar");
    // The query fields follow the method name in the object path, as they stand.
    request.Append(CalendarQueryFields(query).c_str());
    // The reply body is written straight to stream, so the stream also holds a reply that is not a
    // calendar.
    if (CallStream("GetCalendar( )", request, stream) != 0) return -1;
    // Only a Content-Disposition that names an attachment counts as a calendar. Anything else is
    // logged and returns 100, not 0.
    if (HeaderContentDisposition().find("attachment") == std::string::npos) {
        Log("Fehler", OrvText(449), -1);
        return 100;
    }
    return 0;
}

int OrvWebServiceJoomla::GetCalendarFile(const CalendarQuery* query, const std::string& path)
{
    std::ostringstream text;
    // The reply is collected in memory, so the file on disk is touched only after all checks pass.
    int code = GetCalendar(query, text);
    if (code != 0) return code;
    const std::string body = text.str();
    // A status other than 0 or 200, or a text that is not one whole VCALENDAR, marks the transfer
    // as incomplete and returns 100 with the file untouched.
    if ((HttpStatus() != 0 && HttpStatus() != 200) || !IsCompleteCalendar(body)) {
        SetLastFailure(OrvTransportFailure::Incomplete);
        Log("Fehler", OrvText(450), -1);
        return 100;
    }
    std::string directory = OrvDirectoryOfPath(path);
    // ReplaceFile writes next to path and renames, so a failed write returns -1 and leaves the old
    // calendar in place.
    if (!ReplaceFile(directory, path, body.data(), body.size())) {
        std::string message = "Der Kalender konnte nicht gespeichert werden: " + path;
        Log("Fehler", message, -1);
        return -1;
    }
    return 0;
}

int OrvWebServiceJoomla::EventSetFile(const char* fileName, int eventID, const char* localPath)
{
    const char* name = fileName ? fileName : "";
    OrvPortalRequest request;
    request.QueryForm(ServicePath(), "rpc_accept=json&rpc_method=V001_Event_SetFile&eventid=");
    request.Append(Decimal(eventID).c_str());
    // A null path is passed as an empty one; the file's bytes are read before the boundary is
    // chosen.
    request.MultipartFile(name, localPath ? localPath : "");
    json::Object result;
    return CallMethod(std::string("EventSetFile( '") + name + "' )", request, result, ORV_ANSWER_RETCODE);
}

int OrvWebServiceJoomla::CallFileDownload(const std::string& command, OrvPortalRequest& request,
                                          std::string& localPath)
{
    OrvCalendarConfig* config = Config();
    // Without a configuration object, the relative directory "Cache" is used.
    std::string directory = config ? config->GetCacheDirectory() : "Cache";
    // The record is cleared so that LastDownload has an empty path unless this call stores a file.
    lastDownload_ = OrvDownloadedFile();
    Connect();  // the first request recreates the log: before its command row
    Log("Befehl", command.c_str(), 0);
    std::string temporary;
    OrvDownloadedFile info;
    // A transport failure returns -1 before any answer row is written.
    if (PostToFile(request.object, request.header, request.body, directory, temporary, info) != 0) return -1;
    // The answer row comes before storing, so a later store failure follows an "OK" row in the
    // log.
    Log("Antwort", "OK", 0);
    std::string stored;
    int result = StoreDownload(temporary, directory, stored);
    // 100 from StoreDownload means the reply was no attachment. The "Fehler" row is the only sign
    // of it, since 0 is still returned with localPath untouched.
    if (result == 100) Log("Fehler", OrvText(451), -1);
    if (result < 0) return -1;
    // Only result 0 sets localPath and lastDownload_. Any other non-negative result returns 0 with
    // both unchanged.
    if (result == 0) {
        localPath = stored;
        info.path = stored;
        info.name = OrvAttachmentFileName(HeaderContentDisposition());
        lastDownload_ = info;
    }
    return 0;
}

int OrvWebServiceJoomla::EventGetFile(int eventID, const char* fileName, std::string& localPath)
{
    OrvPortalRequest request;
    request.BodyForm("rpc_method=V001_Event_GetFile&rpc_accept=file&eventid=");
    request.Append(Decimal(eventID).c_str());
    // The file name is percent-encoded byte by byte, so "&" or "+" in a name cannot change the
    // form.
    request.FieldBytes("filename", fileName ? fileName : "");
    return CallFileDownload("EventGetFile( '" + Decimal(eventID) + "' )", request, localPath);
}

int OrvWebServiceJoomla::EventDelFile(int eventID, const char* fileName)
{
    OrvPortalRequest request;
    request.BodyForm("rpc_method=V001_Event_DeleteFile&rpc_accept=json&eventid=");
    request.Append(Decimal(eventID).c_str());
    request.FieldBytes("filename", fileName ? fileName : "");
    OrvHTTPBuffer response;
    // The reply is collected but never read, so any reply that arrives gives 0.
    return CallBuffer("EventDelFile( '" + Decimal(eventID) + "' )", request, response);
}

int OrvWebServiceJoomla::FacebookSetEvent(int eventID, int eventNumber)
{
    OrvPortalRequest request;
    request.BodyForm("rpc_method=V001_Facebook_SetEvent&rpc_accept=json&eventid=");
    request.Append(Decimal(eventID).c_str());
    // The id completes the prefix, and the number follows as "&eventnr=".
    request.Field("eventnr", eventNumber);
    json::Object result;
    return CallMethod("FacebookSetEvent( '" + Decimal(eventID) + "', '" + Decimal(eventNumber) + "' )", request,
                      result, ORV_ANSWER_UNEVALUATED);
}

int OrvWebServiceJoomla::EventSetValue(int eventID, int eventNumber, const char* value)
{
    OrvPortalRequest request;
    request.BodyForm("rpc_method=V001_Event_SetValue&rpc_accept=json&eventid=");
    request.Append(Decimal(eventID).c_str());
    request.Field("eventnr", eventNumber);
    // The key is always "supraregional", and the value is sent unencoded.
    request.Field("key", "supraregional");
    request.Field("value", value ? value : "");
    json::Object result;
    return CallMethod("EventSetValue( '" + Decimal(eventID) + "', '" + Decimal(eventNumber) + "' )", request,
                      result, ORV_ANSWER_UNEVALUATED);
}

int OrvWebServiceJoomla::EventSetHighlight(int eventID, int eventNumber, int& level)
{
    OrvPortalRequest request;
    request.BodyForm("rpc_method=V001_Event_SetHighlight&rpc_accept=json&eventid=");
    request.Append(Decimal(eventID).c_str());
    request.Field("eventnr", eventNumber);
    // The wanted level is sent as "&level=". On 0 the variable is overwritten with the reply's
    // level.
    request.Field("level", level);
    json::Object result;
    int code = CallMethod("EventSetHighlight( '" + Decimal(eventID) + "', '" + Decimal(eventNumber) + "' )",
                          request, result, ORV_ANSWER_UNEVALUATED);
    // Not evaluated, so 0 also comes with a portal error, and a reply without "level" then sets
    // level to 0.
    if (code == 0) {
        const json::Object& reply = result;
        const json::Object& data = reply["result"];
        level = IntegerOf(data["level"]);
    }
    return code;
}

int OrvWebServiceJoomla::EventSetUser(int eventID, int userID)
{
    OrvPortalRequest request;
    request.BodyForm("rpc_method=V001_Event_SetUser&rpc_accept=json&eventid=");
    request.Append(Decimal(eventID).c_str());
    request.Field("userid", userID);
    json::Object result;
    // Evaluated: the portal's return code is returned, and a transport failure gives -1.
    return CallMethod("EventSetUser()", request, result, ORV_ANSWER_RETCODE);
}
