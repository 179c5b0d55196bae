/*
 * Writes result records as compact JSON by appending to a string the caller owns. A record's
 * append opens a brace, writes its members in a fixed order through key and the scalar writers,
 * and closes the brace; nested records and lists go back through the append overloads and the
 * header's vector template. Nothing is cleared first, so the text lands after whatever the string
 * already holds.
 */
#include "records/json_writer.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace lumivane::json {
namespace {

// Lays out the shortest round-trip digits of a float: plain decimal while the decimal point sits
// within 16 digits of the first digit (a whole value gets ".0"), an exponent beyond that.
template <class F> void append_float(std::string& out, F value) {
    // JSON has no token for NaN or infinity, and to_chars would write them as words, so they must
    // be caught before it runs.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    if (value == F(0)) {
        // -0.0 compares equal to 0.0, so only signbit can still tell the two apart.
        out += std::signbit(value) ? "-0.0" : "0.0";
        return;
    }
    char buf[64];
    // Scientific with no precision is the shortest form that reads back to the same F.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    if (ec != std::errc()) {
        out += "null";
        return;
    }
    // The text looks like -1.25e-03. It is taken apart into the sign, the digits 125 and the
    // exponent -3.
    std::string_view sci(buf, static_cast<std::size_t>(end - buf));
    bool negative = sci.front() == '-';
    if (negative)
        sci.remove_prefix(1);
    auto e_pos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e_pos))
        if (c != '.')
            digits.push_back(c);
    // atoi needs a terminated string, which a view into buf is not, hence the copy. It accepts the
    // plus sign in "+02".
    int exponent = std::atoi(std::string(sci.substr(e_pos + 1)).c_str());
    // Position of the decimal point counted from the start of the digits.
    int point = exponent + 1;
    int count = static_cast<int>(digits.size());

    if (negative)
        out.push_back('-');
    // Magnitudes from 1 to just below 1e16. If the digits end before the point, zeros fill the
    // gap: 1500 has digits 15 and point 4, giving 1500.0. Otherwise the point falls among the
    // digits: 12.5 has digits 125 and point 2.
    if (point > 0 && point <= 16) {
        if (count <= point) {
            out += digits;
            out.append(static_cast<std::size_t>(point - count), '0');
            out += ".0";
        } else {
            out.append(digits, 0, static_cast<std::size_t>(point));
            out.push_back('.');
            out.append(digits, static_cast<std::size_t>(point));
        }
    } else if (point <= 0 && point > -5) {
        // Magnitudes below 1, down to 0.00001. 0.0025 has digits 25 and point -2, so two zeros go
        // between "0." and the digits.
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else {
        // The exponent is written again from the integer, which drops the plus sign and the zero
        // padding of to_chars: 1e+16 becomes 1e16, and 1.5e-07 becomes 1.5e-7. A single digit gets
        // no decimal point.
        out.push_back(digits[0]);
        if (count > 1) {
            out.push_back('.');
            out.append(digits, 1);
        }
        out.push_back('e');
        out += std::to_string(exponent);
    }
}

// Writes what stands before a member's value: comma, quoted name, colon. The first member written
// in an object must pass true for first, or the object would open with a comma. The name is not
// escaped, so it must hold no quotes, backslashes or control characters.
void key(std::string& out, std::string_view name, bool first = false) {
    if (!first)
        out.push_back(',');
    out.push_back('"');
    out += name;
    out += "\":";
}

} // namespace

void append_string(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    for (char ch : text) {
        // Where char is signed, UTF-8 bytes above 0x7F are negative; without the cast the test
        // against 0x20 would take them for control characters.
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 0xF]);
            } else {
                out.push_back(ch);
            }
        }
    }
    out.push_back('"');
}

void append_bool(std::string& out, bool value) {
    out += value ? "true" : "false";
}

void append_u64(std::string& out, std::uint64_t value) {
    // The largest 64-bit value has 20 digits, so the buffer cannot run out and ec needs no check.
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, end);
}

// The value must stay a float down to to_chars: 0.1f comes out as 0.1, but widened to double it
// would read 0.10000000149011612.
void append_f32(std::string& out, float value) {
    append_float(out, value);
}
void append_f64(std::string& out, double value) {
    append_float(out, value);
}

void append(std::string& out, const std::string& value) {
    append_string(out, value);
}
// A string literal passed to append would land here and not in the string overload, because a
// pointer converts to bool by a built-in conversion. Use append_string for literals.
void append(std::string& out, bool value) {
    append_bool(out, value);
}

void append(std::string& out, const ProcessInfo& v) {
    out.push_back('{');
    key(out, "pid", true), append_u64(out, v.pid);
    key(out, "name"), append_string(out, v.name);
    key(out, "cpu"), append_f32(out, v.cpu);
    // Written as a quoted string, which is the form decode_start_time accepts back.
    key(out, "memory_mb"), append_u64(out, v.memory_mb);
    key(out, "start_time"), append_string(out, v.start_time);
    key(out, "parent_pid"), append_u64(out, v.parent_pid);
    key(out, "kind"), append_string(out, v.kind);
    out.push_back('}');
}

// Lets the vector template write lists of 32-bit numbers. A 64-bit argument to append does not
// compile, since bool and this overload fit it equally well; members of that size call append_u64
// by name.
void append(std::string& out, std::uint32_t value) {
    append_u64(out, value);
}

void append(std::string& out, const KillTreeFailure& v) {
    out.push_back('{');
    key(out, "pid", true), append_u64(out, v.pid);
    key(out, "name"), append_string(out, v.name);
    key(out, "reason"), append_string(out, v.reason);
    out.push_back('}');
}

void append(std::string& out, const KillTreeResult& v) {
    out.push_back('{');
    key(out, "ended", true), append_u64(out, v.ended);
    key(out, "ended_pids"), append(out, v.ended_pids);
    key(out, "failed"), append(out, v.failed);
    out.push_back('}');
}

void append(std::string& out, const ProcessDetails& v) {
    // A member that could not be read is null; everything else as in the process list.
    auto optional = [&out](const auto& value, auto write) {
        // This tests presence, not content: an empty text that was read comes out as "" and stays
        // distinct from null.
        if (value)
            write(*value);
        else
            out += "null";
    };
    auto text = [&out](const std::string& value) { append_string(out, value); };
    auto number = [&out](std::uint32_t value) { append_u64(out, value); };
    out.push_back('{');
    key(out, "pid", true), append_u64(out, v.pid);
    key(out, "name"), append_string(out, v.name);
    key(out, "path"), optional(v.path, text);
    // append is overloaded, so its bare name cannot be passed for the deduced write parameter; the
    // lambda picks the overload.
    key(out, "command_line"), optional(v.command_line, [&out](const auto& list) { append(out, list); });
    key(out, "user"), optional(v.user, text);
    key(out, "started_at"), optional(v.started_at, text);
    key(out, "start_time"), append_string(out, v.start_time);
    key(out, "parent_pid"), optional(v.parent_pid, number);
    key(out, "parent_name"), optional(v.parent_name, text);
    key(out, "threads"), optional(v.threads, number);
    key(out, "cpu"), append_f32(out, v.cpu);
    key(out, "memory_mb"), append_u64(out, v.memory_mb);
    key(out, "kind"), append_string(out, v.kind);
    key(out, "restricted"), append_string(out, v.restricted);
    out.push_back('}');
}

void append(std::string& out, const StatusReport& v) {
    out.push_back('{');
    key(out, "backend_msg", true), append_string(out, v.backend_msg);
    key(out, "cpu"), append_f32(out, v.cpu);
    key(out, "ram_used"), append_f32(out, v.ram_used);
    key(out, "ram_total"), append_f32(out, v.ram_total);
    key(out, "ram_percent"), append_f32(out, v.ram_percent);
    key(out, "score"), append_u64(out, v.score);
    // List elements reach their overload through the header's vector template. A new record type
    // used in a list needs its append declared in the header above that template, because the
    // lookup does not search this namespace for a type that lives outside it.
    key(out, "top_processes"), append(out, v.top_processes);
    key(out, "analysis"), append(out, v.analysis);
    key(out, "deductions"), append(out, v.deductions);
    out.push_back('}');
}

void append(std::string& out, const ScoreDeduction& v) {
    out.push_back('{');
    key(out, "points", true), append_u64(out, v.points);
    key(out, "reason"), append_string(out, v.reason);
    out.push_back('}');
}

void append(std::string& out, const StartupItem& v) {
    out.push_back('{');
    key(out, "id", true), append_string(out, v.id);
    key(out, "name"), append_string(out, v.name);
    key(out, "command"), append_string(out, v.command);
    key(out, "source"), append_string(out, v.source);
    key(out, "enabled"), append_bool(out, v.enabled);
    key(out, "scope"), append_string(out, v.scope);
    key(out, "origin"), append_string(out, v.origin);
    key(out, "location"), append_string(out, v.location);
    key(out, "state"), append_string(out, v.state);
    key(out, "note"), append_string(out, v.note);
    key(out, "program_missing"), append_bool(out, v.program_missing);
    key(out, "off_in_windows"), append_bool(out, v.off_in_windows);
    out.push_back('}');
}

// This is the object form that decode_request reads; the member order here does not matter to it.
void append(std::string& out, const StartupToggleRequest& v) {
    out.push_back('{');
    key(out, "id", true), append_string(out, v.id);
    key(out, "enabled"), append_bool(out, v.enabled);
    out.push_back('}');
}

void append(std::string& out, const StartupToggleResult& v) {
    out.push_back('{');
    key(out, "success", true), append_bool(out, v.success);
    key(out, "message"), append_string(out, v.message);
    out.push_back('}');
}

void append(std::string& out, const PerformanceModeInfo& v) {
    out.push_back('{');
    key(out, "mode", true), append_string(out, v.mode);
    key(out, "raw_scheme"), append_string(out, v.raw_scheme);
    key(out, "source"), append_string(out, v.source);
    // The list keeps the vector's order, which for powercfg is that of kModeNames.
    key(out, "modes"), append(out, v.modes);
    key(out, "degraded"), append_string(out, v.degraded);
    out.push_back('}');
}

void append(std::string& out, const ModeAvailability& v) {
    out.push_back('{');
    key(out, "mode", true), append_string(out, v.mode);
    key(out, "available"), append_bool(out, v.available);
    key(out, "reason"), append_string(out, v.reason);
    out.push_back('}');
}

void append(std::string& out, const CleanupTargetResult& v) {
    out.push_back('{');
    key(out, "label", true), append_string(out, v.label);
    // append_string doubles the backslashes of a Windows path, so C:\Temp is sent as C:\\Temp.
    key(out, "path"), append_string(out, v.path);
    key(out, "deleted_files"), append_u64(out, v.deleted_files);
    key(out, "deleted_dirs"), append_u64(out, v.deleted_dirs);
    key(out, "skipped_entries"), append_u64(out, v.skipped_entries);
    key(out, "freed_bytes"), append_u64(out, v.freed_bytes);
    out.push_back('}');
}

void append(std::string& out, const CleanupResult& v) {
    out.push_back('{');
    key(out, "success", true), append_bool(out, v.success);
    key(out, "summary"), append_string(out, v.summary);
    key(out, "deleted_files"), append_u64(out, v.deleted_files);
    key(out, "deleted_dirs"), append_u64(out, v.deleted_dirs);
    key(out, "skipped_entries"), append_u64(out, v.skipped_entries);
    key(out, "freed_bytes"), append_u64(out, v.freed_bytes);
    // Written as a double, so a whole amount keeps its fraction (3.0), while freed_bytes is a bare
    // integer.
    key(out, "freed_mb"), append_f64(out, v.freed_mb);
    key(out, "targets"), append(out, v.targets);
    key(out, "warnings"), append(out, v.warnings);
    out.push_back('}');
}

// Both preview records nest this object. The counts go out as given; if they are to add up to
// skipped_entries, the caller must see to it before encoding.
void append(std::string& out, const SkipReasons& v) {
    out.push_back('{');
    key(out, "too_recent", true), append_u64(out, v.too_recent);
    key(out, "in_use"), append_u64(out, v.in_use);
    key(out, "link"), append_u64(out, v.link);
    key(out, "other"), append_u64(out, v.other);
    out.push_back('}');
}

void append(std::string& out, const CleanupTargetPreview& v) {
    out.push_back('{');
    key(out, "label", true), append_string(out, v.label);
    key(out, "path"), append_string(out, v.path);
    key(out, "files"), append_u64(out, v.files);
    key(out, "dirs"), append_u64(out, v.dirs);
    key(out, "bytes"), append_u64(out, v.bytes);
    key(out, "skipped_entries"), append_u64(out, v.skipped_entries);
    key(out, "skipped_because"), append(out, v.skipped_because);
    out.push_back('}');
}

// The totals are members of their own and are not summed from targets here, so whoever fills the
// record must keep the two in step.
void append(std::string& out, const CleanupPreview& v) {
    out.push_back('{');
    key(out, "success", true), append_bool(out, v.success);
    key(out, "summary"), append_string(out, v.summary);
    key(out, "files"), append_u64(out, v.files);
    key(out, "dirs"), append_u64(out, v.dirs);
    key(out, "bytes"), append_u64(out, v.bytes);
    key(out, "skipped_entries"), append_u64(out, v.skipped_entries);
    key(out, "skipped_because"), append(out, v.skipped_because);
    key(out, "targets"), append(out, v.targets);
    key(out, "warnings"), append(out, v.warnings);
    out.push_back('}');
}

void append(std::string& out, const CleanupScope& v) {
    out.push_back('{');
    key(out, "system", true), append_string(out, v.system);
    key(out, "safe_folders"), append(out, v.safe_folders);
    key(out, "thumbnail_folders"), append(out, v.thumbnail_folders);
    out.push_back('}');
}

void append(std::string& out, const DriveSpace& v) {
    out.push_back('{');
    key(out, "role", true), append_string(out, v.role);
    key(out, "path"), append_string(out, v.path);
    // Drive sizes commonly exceed 4294967295 bytes, so these members need the 64-bit writer.
    key(out, "total_bytes"), append_u64(out, v.total_bytes);
    key(out, "free_bytes"), append_u64(out, v.free_bytes);
    key(out, "warning"), append_string(out, v.warning);
    out.push_back('}');
}

} // namespace lumivane::json
