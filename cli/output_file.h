#pragma once

#include <cstdio>
#include <string>

namespace kep::cli {

// A file the tool writes whole (the table, the figure). It is written to a temporary file beside
// it (same folder, a name of its own made with O_EXCL, the mode of any new file) and renamed over
// it only once complete, so that a run that fails or is interrupted leaves an earlier file at
// that path as it was. SIGINT, SIGTERM and SIGHUP remove the temporary file and then end the
// process as the signal would have (unless the signal was ignored when the tool started).
// A path that exists and is not a regular file (/dev/null, a pipe) is written directly, as is a
// file in a folder where no other file can be made; a link to a regular file is followed, so the
// file it names is replaced and the link stays.
class OutputFile {
 public:
  explicit OutputFile(const std::string& path);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Without Commit the temporary file is removed and the earlier file stays.
  ~OutputFile();

  // Null if the file could not be made, OpenErrno() then telling why.
  [[nodiscard]] std::FILE* File() const { return m_file; }
  [[nodiscard]] int OpenErrno() const { return m_openErrno; }

  // Closes the file and puts it in place. False with errno set if anything written failed to
  // reach it or it could not be renamed; the earlier file then stays.
  bool Commit();

 private:
  void Discard();

  std::string m_temporary;  // empty when written directly
  std::string m_target;     // what the temporary file is renamed to
  std::FILE* m_file = nullptr;
  int m_openErrno = 0;
  int m_slot = -1;  // where the signal handler finds the temporary file's name
};

}  // namespace kep::cli
