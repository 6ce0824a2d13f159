#include "corpus_summary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "fatal.h"
#include "interrupts.h"
#include "line_writer.h"
#include "summary.h"
#include "test_points.h"

namespace neocand {

namespace {

void append_number(std::string& out, std::uint64_t n) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

}  // namespace

std::string render_corpus_summary(const std::vector<corpus_candidate>& candidates) {
  std::string out =
      "count\tcandidate\tforms\tcapitalized\tnear\tfirst_line\tkind\t"
      "texts\tsources\tfirst_date\tlast_date\tfirst_text\n";
  std::string field;
  for (const corpus_candidate& c : candidates) {
    append_number(out, c.count);
    out += '\t';
    out += tsv_field(c.candidate);
    out += '\t';
    field.clear();
    for (const std::string& f : c.forms) {
      if (!field.empty()) field += ' ';
      field += f;
    }
    out += tsv_field(field);
    out += '\t';
    append_number(out, c.capitalized);
    out += '\t';
    out += tsv_field(c.near);
    out += '\t';
    out += tsv_field(c.first_line);
    out += '\t';
    out += tsv_field(c.kind);
    out += '\t';
    append_number(out, c.texts);
    out += '\t';
    append_number(out, c.sources);
    out += '\t';
    out += tsv_field(c.first_date);
    out += '\t';
    out += tsv_field(c.last_date);
    out += '\t';
    field = c.first_path;
    field += ':';
    append_number(field, c.first_line_number);
    out += tsv_field(field);
    out += '\n';
  }
  return out;
}

void write_temporary(const std::string& path, const std::string& temporary,
                     std::string_view bytes) {
  if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) fatal_file("create", path, errno);
  int fd = create_tracked(temporary);
  if (fd < 0) fatal_file("create", path, errno);
  struct stat st {};
  int error = ::fstat(fd, &st) != 0 ? errno : 0;
  if (error == 0 && !S_ISREG(st.st_mode)) error = EINVAL;
  if (error == 0) {
    error =
        test_fault("corpus-summary-write") ? ENOSPC : write_at(fd, 0, bytes.data(), bytes.size());
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    remove_tracked(temporary);
    fatal_file("write", path, error);
  }
}

void put_in_place(const std::string& path, const std::string& temporary) {
  int error = 0;
  {
    // An interrupt comes before the rename or after it.
    interrupts_held hold;
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
      error = errno;
    } else {
      untrack(temporary);
    }
  }
  if (error != 0) {
    remove_tracked(temporary);
    fatal_file("create", path, error);
  }
}

void replace_file(const std::string& path, const std::string& temporary, std::string_view bytes) {
  write_temporary(path, temporary, bytes);
  put_in_place(path, temporary);
}
}  // namespace neocand
