/*
 * Gathers the path, label, date and size recorded for a text, and converts and checks the dates.
 * facts_of_text resolves the path first, so size, fallback label and fallback date all describe
 * the file a link leads to. For that date it calls utc_date, whose empty result ends the run. The
 * functions share no state.
 */
#include "text_facts.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>

#include "encoding.h"
#include "fatal.h"

namespace neocand {

std::string utc_now() {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  gmtime_r(&now, &t);
  char text[32];
  std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &t);
  return std::string(text, n);
}

bool is_calendar_date(std::string_view date) {
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return false;
  // The length test above makes these indexes valid; number() below relies on finding only digits.
  for (std::size_t k : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (date[k] < '0' || date[k] > '9') return false;
  }
  auto number = [&date](std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t k = at; k < at + n; ++k) v = v * 10 + (date[k] - '0');
    return v;
  };
  int year = number(0, 4);
  int month = number(5, 2);
  int day = number(8, 2);
  if (year < 1 || month < 1 || month > 12 || day < 1) return false;
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2000 is a leap year, 1900 is not, so 2000-02-29 passes and 1900-02-29 fails.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= days[month - 1] + (month == 2 && leap ? 1 : 0);
}

text_facts facts_of_text(const std::string& text_path, const std::string& source,
                         const std::string& date) {
  text_facts f;
  // Given a null buffer, realpath allocates the result with malloc, hence free as the deleter.
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(text_path.c_str(), nullptr),
                                                   &std::free);
  if (!real) fatal_file("open", text_path, errno);
  struct stat st {};
  if (::stat(real.get(), &st) != 0) fatal_file("open", text_path, errno);
  f.path = as_utf8(real.get());
  f.bytes = static_cast<std::uint64_t>(st.st_size);
  if (!source.empty()) {
    f.source = as_utf8(source);
  } else {
    // /a/b/t.txt gives "b"; a file directly under / gives an empty label.
    f.source = as_utf8(std::filesystem::path(real.get()).parent_path().filename().string());
  }
  if (!date.empty()) {
    f.date = date;
  } else {
    f.date = utc_date(st.st_mtim.tv_sec);
    if (f.date.empty()) {
      fatal_file_because("read", text_path, "its date is out of range; give one with --date");
    }
  }
  return f;
}

std::string utc_date(std::int64_t seconds) {
  std::tm t{};
  std::time_t when = static_cast<std::time_t>(seconds);
  // gmtime_r fails when the year does not fit an int.
  if (gmtime_r(&when, &t) == nullptr) return {};
  // Added as long long, since tm_year near the top of int would overflow.
  long long year = 1900LL + t.tm_year;
  if (year < 1 || year > 9999) return {};
  // The year in four digits, as %Y would not write those before 1000.
  char text[48];
  // tm_mon counts from 0: second 0 has tm_year 70, tm_mon 0, tm_mday 1, giving 1970-01-01.
  std::snprintf(text, sizeof text, "%04lld-%02d-%02d", year, t.tm_mon + 1, t.tm_mday);
  return text;
}

}  // namespace neocand
