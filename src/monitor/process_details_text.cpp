/*
 * Turns two parts of a process's details into text: a moment with its offset from UTC, and the
 * fields that could not be read, grouped by reason. The two functions are independent and keep no
 * state.
 */
#include "monitor/process_details_text.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace lumivane::monitor {

std::string iso8601_local(const platform::LocalTime& time) {
    using namespace std::chrono;
    // Adding the offset first makes the calendar split below yield local values without a time
    // zone lookup: 0 with an offset of 3600 reads 1970-01-01T01:00:00+01:00.
    const sys_seconds local{seconds(time.unix_seconds + time.utc_offset_seconds)};
    // floor goes to the earlier day, so the time of day stays non-negative before 1970 too.
    const auto day = floor<days>(local);
    const year_month_day date{day};
    const hh_mm_ss clock{local - day};
    // The sign is printed on its own, so the divisions need the magnitude: -12600 gives "-03:30".
    const auto offset = std::abs(time.utc_offset_seconds);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d%c%02d:%02d",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()),
                  time.utc_offset_seconds < 0 ? '-' : '+', offset / 3600, offset / 60 % 60);
    return text;
}

std::string restricted_text(const std::vector<platform::Unreadable>& unreadable) {
    // A vector searched in order keeps the reasons as first met, which a map would not.
    std::vector<std::pair<std::string, std::string>> groups; // reason, fields
    for (const auto& entry : unreadable) {
        auto group = groups.begin();
        while (group != groups.end() && group->first != entry.reason)
            ++group;
        if (group == groups.end())
            groups.emplace_back(entry.reason, entry.field);
        else
            group->second += ", " + entry.field;
    }
    std::string out;
    for (const auto& [reason, fields] : groups) {
        if (!out.empty())
            out += "; ";
        out += fields + ": " + reason;
    }
    return out;
}

} // namespace lumivane::monitor
