/*
 * Turns the bytes of a decisions file into checked decisions and a list of errors by line.
 * tsv_records first splits the bytes into records, undoing the quotes; read_decisions then matches
 * the header, which sets the number of fields, and checks the other records one by one. Times go
 * through utc_time_of, which converts them to a count of seconds and back to shift them to UTC. A
 * bad record does not stop the reading, so one pass can report several errors beside the decisions
 * that passed.
 */
#include "decisions.h"

#include <cstdint>

#include "text_out.h"

namespace neocand {

namespace {

constexpr std::string_view header_4 = "candidate\tdecision\tnote\tdecided_at";
constexpr std::string_view header_5 = "candidate\tdecision\tnote\tdecided_at\treviewer";

struct tsv_record {
  std::vector<std::string> fields;
  // Where the record starts; a quoted field may carry it over several lines.
  std::size_t line = 0;
};

// The records of `bytes`, as the page writes and reads them; on a quoted
// field that does not end where a field does, the records before it and
// the error of its line.
std::vector<tsv_record> tsv_records(std::string_view bytes, std::string& error) {
  std::vector<tsv_record> records;
  tsv_record current;
  current.line = 1;
  std::string field;
  std::size_t line = 1;
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  // A UTF-8 byte order mark would otherwise become part of the first header name.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
  while (i < n) {
    char c = bytes[i];
    // A quote opens a quoted field only at its start; in a"b it is plain text.
    if (c == '"' && field.empty()) {
      ++i;
      // Each pass takes the text up to the next quote. A doubled quote adds one and goes on, a
      // single one ends the field: "a ""b""" gives a "b".
      for (;;) {
        std::size_t q = bytes.find('"', i);
        if (q == std::string_view::npos) {
          error = std::to_string(current.line) + ": a quoted field does not end";
          return records;
        }
        std::string_view part = bytes.substr(i, q - i);
        field.append(part);
        // Line ends inside quotes count too, or the errors of later records would name the wrong
        // line.
        for (char ch : part) line += ch == '\n';
        if (q + 1 < n && bytes[q + 1] == '"') {
          field += '"';
          i = q + 2;
        } else {
          i = q + 1;
          break;
        }
      }
      if (i < n && bytes[i] != '\t' && bytes[i] != '\n' &&
          !(bytes[i] == '\r' && i + 1 < n && bytes[i + 1] == '\n')) {
        error = std::to_string(current.line) + ": text after a quoted field";
        return records;
      }
      // The field is not stored yet: the tab, line end or end of input that follows does that.
      continue;
    }
    if (c == '\t') {
      current.fields.push_back(std::move(field));
      field.clear();
      ++i;
    } else if (c == '\n' || (c == '\r' && i + 1 < n && bytes[i + 1] == '\n')) {
      current.fields.push_back(std::move(field));
      field.clear();
      records.push_back(std::move(current));
      current = tsv_record{};
      i += c == '\n' ? 1 : 2;
      current.line = ++line;
    } else {
      field += c;  // a lone CR is text
      ++i;
    }
  }
  // A last line without a line end still counts; after a final line end both are empty and no
  // record is added.
  if (!field.empty() || !current.fields.empty()) {
    current.fields.push_back(std::move(field));
    records.push_back(std::move(current));
  }
  return records;
}

bool is_utf8(std::string_view s) {
  while (!s.empty()) {
    utf8_char c = next_utf8(s);
    if (!c.valid) return false;
    s.remove_prefix(c.length);
  }
  return true;
}

// The number of the `count` digits at `at` in `s`, or -1.
int digits(std::string_view s, std::size_t at, std::size_t count) {
  // Too short a string gives -1 as well, so a caller may ask for positions before it has checked
  // the length.
  if (at + count > s.size()) return -1;
  int n = 0;
  for (std::size_t k = at; k < at + count; ++k) {
    if (s[k] < '0' || s[k] > '9') return -1;
    n = n * 10 + (s[k] - '0');
  }
  return n;
}

bool is_leap(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month must be 1 to 12, as it indexes the table unchecked.
int days_in_month(int y, int m) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap(y) ? 29 : days[m - 1];
}

// Days from 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
  // Years are counted from March, which puts the leap day last; January and February belong to the
  // year before.
  y -= m <= 2;
  // Eras are the 400-year cycles of 146097 days; the - 399 makes the division round down for
  // negative years.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // Days since 1 March: 1 April gives (153 * 1 + 2) / 5 + 1 - 1 = 31.
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01 the era is 4 and doe 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

// The inverse of days_from_civil, with the same years from March; the last line moves January and
// February back into the next calendar year.
void civil_from_days(std::int64_t z, std::int64_t& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2);
}

// A field as a message quotes it: on one line.
std::string shown(std::string_view field) {
  std::string out(field);
  for (char& c : out) {
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  }
  return out;
}

// Holds for 0 to 99 only; a larger number would give a character that is no digit.
void append_two(std::string& out, int n) {
  out += static_cast<char>('0' + n / 10);
  out += static_cast<char>('0' + n % 10);
}

}  // namespace

std::string utc_time_of(std::string_view at) {
  // YYYY-MM-DDTHH:MM:SS
  int y = digits(at, 0, 4), mo = digits(at, 5, 2), d = digits(at, 8, 2);
  int h = digits(at, 11, 2), mi = digits(at, 14, 2), s = digits(at, 17, 2);
  // The length is tested before any character is read by index, and the month before days_in_month
  // uses it. 20 is the 19 characters up to the seconds and at least one for the zone.
  if (at.size() < 20 || y < 0 || mo < 1 || mo > 12 || d < 1 || h < 0 || h > 23 || mi < 0 ||
      mi > 59 || s < 0 || s > 59 || at[4] != '-' || at[7] != '-' || at[10] != 'T' ||
      at[13] != ':' || at[16] != ':' || d > days_in_month(y, mo)) {
    return {};
  }
  std::size_t k = 19;
  // The fraction is dropped, not rounded, but it needs at least one digit.
  if (at[k] == '.' || at[k] == ',') {
    std::size_t from = ++k;
    while (k < at.size() && at[k] >= '0' && at[k] <= '9') ++k;
    if (k == from) return {};
  }
  int offset = 0;  // minutes east of UTC
  // The zone must end the string; Z leaves the offset at 0.
  if (k + 1 == at.size() && at[k] == 'Z') {
  } else if (k + 6 == at.size() && (at[k] == '+' || at[k] == '-') && at[k + 3] == ':') {
    int oh = digits(at, k + 1, 2), om = digits(at, k + 4, 2);
    if (oh < 0 || oh > 23 || om < 0 || om > 59) return {};
    offset = (at[k] == '+' ? 1 : -1) * (oh * 60 + om);
  } else {
    return {};
  }
  // Local time is ahead of UTC by the offset, hence the minus: 2026-03-01T00:30:00+02:00 becomes
  // 2026-02-28T22:30:00Z.
  std::int64_t seconds = days_from_civil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s - offset * 60;
  // Division rounds toward zero, so times before 1970 are rounded down by hand: -1 second gives
  // day -1 and a rest of 86399, or 23:59:59.
  std::int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
  std::int64_t rest = seconds - days * 86400;
  std::int64_t uy = 0;
  int um = 0, ud = 0;
  civil_from_days(days, uy, um, ud);
  // An offset may move a time of the year 1 or 9999 out of four digits.
  if (uy < 0 || uy > 9999) return {};
  std::string out;
  append_two(out, static_cast<int>(uy / 100));
  append_two(out, static_cast<int>(uy % 100));
  out += '-';
  append_two(out, um);
  out += '-';
  append_two(out, ud);
  out += 'T';
  append_two(out, static_cast<int>(rest / 3600));
  out += ':';
  append_two(out, static_cast<int>(rest / 60 % 60));
  out += ':';
  append_two(out, static_cast<int>(rest % 60));
  out += 'Z';
  return out;
}

decisions_read read_decisions(std::string_view bytes) {
  decisions_read result;
  std::string broken;
  std::vector<tsv_record> records = tsv_records(bytes, broken);
  std::string header;
  if (!records.empty()) {
    for (std::size_t k = 0; k < records[0].fields.size(); ++k) {
      if (k) header += '\t';
      header += records[0].fields[k];
    }
  }
  // The header must match whole, names and order; 0 stands for no match.
  std::size_t fields = header == header_5 ? 5 : header == header_4 ? 4 : 0;
  if (fields == 0) {
    result.errors.push_back(broken.empty() || broken.substr(0, 2) != "1:"
                                ? "1: not the header \"candidate decision note decided_at "
                                  "reviewer\" (tab-separated)"
                                : broken);
    return result;
  }
  for (std::size_t r = 1; r < records.size(); ++r) {
    const tsv_record& t = records[r];
    const std::string line = std::to_string(t.line) + ": ";
    // An empty line comes out of tsv_records as one empty field.
    if (t.fields.size() == 1 && t.fields[0].empty()) continue;
    if (t.fields.size() != fields) {
      result.errors.push_back(line + std::to_string(t.fields.size()) + " fields instead of " +
                              std::to_string(fields));
      continue;
    }
    decision d;
    d.subject = t.fields[0];
    d.decision = t.fields[1] == "not new" ? "not-new" : t.fields[1];
    d.note = t.fields[2];
    d.reviewer = fields == 5 ? t.fields[4] : "";
    d.decided_at = utc_time_of(t.fields[3]);
    bool known = false;
    for (std::string_view name : decision_names) known = known || d.decision == name;
    bool utf8 = true;
    for (const std::string& f : t.fields) utf8 = utf8 && is_utf8(f);
    // Only the first reason is reported for a record. UTF-8 comes first, so the messages below
    // quote valid text only.
    if (!utf8) {
      result.errors.push_back(line + "not valid UTF-8");
    } else if (d.subject.empty()) {
      result.errors.push_back(line + "no candidate");
    } else if (!known) {
      result.errors.push_back(line + "unknown decision \"" + shown(t.fields[1]) + "\"");
    } else if (d.decided_at.empty()) {
      result.errors.push_back(line + "decided_at \"" + shown(t.fields[3]) +
                              "\" is not an ISO 8601 time (YYYY-MM-DDTHH:MM:SSZ)");
    } else {
      result.decisions.push_back(std::move(d));
    }
  }
  // The broken record comes after all those read, so its error goes last and the errors stay in
  // line order.
  if (!broken.empty()) result.errors.push_back(broken);
  return result;
}

}  // namespace neocand
