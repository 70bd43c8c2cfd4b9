// Date-time of the calendar model: local wall-clock time, no zone; a year of
// 0 means "not set". Beside the value a time remembers the form it was
// written in (a whole day, UTC, a named zone), so that it is written back in
// that form; the value itself is always the user's local time once read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

#include "platform/ZafUTimeData.h"

// A zone name as written (a TZID). A calendar has many times and few
// zones: the names are kept once and a time holds only their number. A
// name is kept while a time holds it, so that the names of a document go
// with it.
class OrvZoneName {
public:
    OrvZoneName() = default;
    OrvZoneName(const std::string& name) { *this = name; }
    OrvZoneName(const OrvZoneName& other) : id_(other.id_) { Hold(); }
    OrvZoneName(OrvZoneName&& other) noexcept : id_(other.id_) { other.id_ = 0; }
    OrvZoneName& operator=(const OrvZoneName& other)
    {
        if (id_ != other.id_) {
            Release();
            id_ = other.id_;
            Hold();
        }
        return *this;
    }
    OrvZoneName& operator=(OrvZoneName&& other) noexcept
    {
        if (this != &other) {
            Release();
            id_ = other.id_;
            other.id_ = 0;
        }
        return *this;
    }
    ~OrvZoneName() { Release(); }
    OrvZoneName& operator=(const std::string& name);
    const std::string& str() const;
    operator const std::string&() const { return str(); }
    bool empty() const { return id_ == 0; }
    void clear()
    {
        Release();
        id_ = 0;
    }
    bool operator==(const OrvZoneName& o) const { return id_ == o.id_; }
    bool operator==(const std::string& s) const { return str() == s; }
    bool operator==(const char* s) const { return str() == s; }
    // Names kept at present (for tests).
    static size_t KeptNames();

private:
    void Hold() const
    {
        if (id_) HoldId(id_);
    }
    void Release()
    {
        if (id_) ReleaseId(id_);
    }
    static void HoldId(uint32_t id);
    static void ReleaseId(uint32_t id);
    uint32_t id_ = 0;
};

inline std::ostream& operator<<(std::ostream& out, const OrvZoneName& zone) { return out << zone.str(); }

// "%04d%02d%02dT%02d%02d%02d" (or without the time) appended to out,
// digit by digit: the writer formats a few times per event. Fields outside
// their usual widths take snprintf's form.
inline void OrvAppendTimeText(std::string& out, const ZafUTimeData& t, bool withTime = true)
{
    const int f[6] = {t.Year(), t.Month(), t.Day(), withTime ? t.Hour() : 0, withTime ? t.Minute() : 0,
                      withTime ? t.Second() : 0};
    if (f[0] < 0 || f[0] > 9999 || f[1] < 0 || f[1] > 99 || f[2] < 0 || f[2] > 99 || f[3] < 0 || f[3] > 99 ||
        f[4] < 0 || f[4] > 99 || f[5] < 0 || f[5] > 99) {
        char buffer[64];
        if (withTime)
            std::snprintf(buffer, sizeof buffer, "%04d%02d%02dT%02d%02d%02d", f[0], f[1], f[2], f[3], f[4], f[5]);
        else
            std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", f[0], f[1], f[2]);
        out += buffer;
        return;
    }
    char b[15] = {char('0' + f[0] / 1000),     char('0' + f[0] / 100 % 10), char('0' + f[0] / 10 % 10),
                  char('0' + f[0] % 10),       char('0' + f[1] / 10),       char('0' + f[1] % 10),
                  char('0' + f[2] / 10),       char('0' + f[2] % 10),       'T',
                  char('0' + f[3] / 10),       char('0' + f[3] % 10),       char('0' + f[4] / 10),
                  char('0' + f[4] % 10),       char('0' + f[5] / 10),       char('0' + f[5] % 10)};
    out.append(b, withTime ? 15 : 8);
}

inline void OrvAppendDateText(std::string& out, const ZafUTimeData& t) { OrvAppendTimeText(out, t, false); }

class OrvCalTime : public ZafUTimeData {
public:
    OrvCalTime() = default;
    OrvCalTime(const ZafUTimeData& t) : ZafUTimeData(t) {}
    OrvCalTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
        : ZafUTimeData(year, month, day, hour, minute, second, 0) {}

    bool IsSet() const { return Year() != 0; }
    void Clear()
    {
        Set(0, 0, 0, 0, 0, 0, 0);
        ClearForm();
    }
    void ClearForm()
    {
        dateOnly = utc = inZone = false;
        zone.clear();
    }
    // Takes a new value (an edited start, say) and keeps the form of the
    // old one; a whole day stays a whole day only while the time is 00:00.
    void SetKeepingForm(const ZafUTimeData& value)
    {
        const bool wasDate = dateOnly;
        static_cast<ZafUTimeData&>(*this) = value;
        inZone = false;
        dateOnly = wasDate && value.Hour() == 0 && value.Minute() == 0 && value.Second() == 0;
    }
    // Same form: both whole days, or both in the same zone, UTC or floating.
    bool SameForm(const OrvCalTime& o) const
    {
        return dateOnly == o.dateOnly && (dateOnly || (utc == o.utc && zone == o.zone));
    }

    // "%04d%02d%02dT%02d%02d%02d"
    std::string Text() const
    {
        std::string out;
        OrvAppendTimeText(out, *this);
        return out;
    }
    // "%04d%02d%02d"
    std::string DateText() const
    {
        std::string out;
        OrvAppendDateText(out, *this);
        return out;
    }

    OrvZoneName zone;        // the TZID it was written with, "" for none
    bool dateOnly = false;   // VALUE=DATE: a whole day
    bool utc = false;        // written with a trailing "Z"
    // Set while the value is still the written wall-clock time of its zone
    // (or UTC); reading converts it to local time and clears it.
    bool inZone = false;
};
