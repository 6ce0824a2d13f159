/*
 * Turns the families into tab-separated lines under a fixed header, in the order they arrive,
 * without sorting. Columns are appended in the header's order, so a change to one needs the same
 * change in the other.
 */
#include "corpus_summary.h"

#include "summary.h"
#include "text_out.h"

namespace neocand {

std::string render_corpus_summary(const std::vector<corpus_candidate>& candidates,
                                  const corpus_families& families) {
  std::string out =
      "count\tfamily\tmembers\tforms\tcapitalized\tnear\tfirst_line\tkind\tformation\t"
      "texts\tsources\tfirst_date\tlast_date\tfirst_text\n";
  // Scratch for the columns put together from several values, cleared before each use.
  std::string field;
  for (const corpus_family& c : families.families) {
    append_number(out, c.count);
    out += '\t';
    out += tsv_field(c.family);
    out += '\t';
    field.clear();
    // Members are indexes into candidates, so each must be below candidates.size().
    for (std::size_t m : c.members) {
      if (!field.empty()) field += ' ';
      field += candidates[m].candidate;
    }
    out += tsv_field(field);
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
    out += tsv_field(c.formation);
    out += '\t';
    append_number(out, c.texts);
    out += '\t';
    append_number(out, c.sources);
    out += '\t';
    out += tsv_field(c.first_date);
    out += '\t';
    out += tsv_field(c.last_date);
    out += '\t';
    // The record's paths are UTF-8 as neocand writes them; one merged in
    // from elsewhere may not be, and this file is UTF-8 whatever it holds.
    field.clear();
    append_valid_utf8(field, c.first_path);
    field += ':';
    append_number(field, c.first_line_number);
    out += tsv_field(field);
    out += '\n';
  }
  return out;
}

}  // namespace neocand
