// The one room where files are made and replaced.
//
// Every file a run writes is made new: created with O_CREAT|O_EXCL|
// O_NOFOLLOW, so never an existing file, a link or a FIFO that stands at
// its name, checked with fstat to be a regular file, and registered in the
// same step for removal on an interrupt (interrupts.h). A final name is
// replaced only by a rename, which takes a link's place and never follows
// it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace neocand {

// Makes `path` a new regular file for reading and writing, registered for
// removal on an interrupt. Returns the descriptor, or -1 with errno set
// (EEXIST when something stands there, EINVAL when what was made is no
// regular file).
int create_new(const std::string& path);

// A file this run made new under `name` (create_new); its name is removed
// when the object dies, unless it was forgotten. Ends the run with "can
// not create file NAME" and the reason when the name cannot be made.
class new_file {
 public:
  explicit new_file(const std::string& name);
  // The same, or null with errno set when the name cannot be made.
  static std::unique_ptr<new_file> attempt(const std::string& name);
  ~new_file();
  new_file(const new_file&) = delete;
  new_file& operator=(const new_file&) = delete;

  int fd() const { return fd_; }
  const std::string& name() const { return name_; }
  // The name is no longer the run's to remove: it was renamed away, or
  // removed, by the caller.
  void forget_name();

 private:
  new_file(const std::string& name, int fd) : name_(name), fd_(fd) {}
  std::string name_;
  int fd_ = -1;
  bool named_ = true;
};

// Writes `bytes` at `offset` of `fd`. Returns 0 or the errno of the failure.
int write_at(int fd, std::uint64_t offset, const char* bytes, std::size_t size);

// Replaces the file at `path` with `bytes`: they are written to the new
// file `temporary` (a leftover of that name is removed first) and renamed
// over `path` only when complete. Two callers must not share `temporary`
// at once. Ends the run with "can not create file" or "can not write
// file" and `path` on a failure, leaving `path` as it was.
void replace_file(const std::string& path, const std::string& temporary, std::string_view bytes);

// replace_file in two steps: the new file written whole under `temporary`,
// then renamed over `path`. In between, the caller keeps others from
// writing `temporary`.
void write_temporary(const std::string& path, const std::string& temporary, std::string_view bytes);
void put_in_place(const std::string& path, const std::string& temporary);

}  // namespace neocand
