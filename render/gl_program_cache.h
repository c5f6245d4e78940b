// Linked GL programs kept between launches as the driver's own binaries
// (glGetProgramBinary: GL 4.1, ARB_get_program_binary), one file a program in
// a folder of the data folder's cache, so a later start links from the
// binary instead of compiling GLSL.
//
// A file is named by a hash of the driver (vendor, renderer, version) and of
// the program's sources, so a new driver or an edited shader simply misses.
// Each file carries a header (a mark, our format number, the driver's binary
// format, the length and a checksum); a file that is damaged, short, of
// another driver or refused by the driver is removed and the program is
// compiled as before. Without the functions (the browser, an old driver) or
// without a folder the cache keeps nothing.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "render/gl_api.h"

namespace gm {

class ProgramCache {
 public:
  struct Stats {
    int hits = 0, misses = 0, stored = 0, refused = 0;  // refused: a bad file removed
  };

  // Needs a current context. `loader` finds the optional functions.
  ProgramCache(std::filesystem::path folder, gl::ProcLoader loader);
  ~ProgramCache();
  ProgramCache(const ProgramCache&) = delete;
  ProgramCache& operator=(const ProgramCache&) = delete;

  bool enabled() const;
  // A linked program from the cache for these stages, or 0.
  GLuint load(std::string_view vertex, std::string_view fragment);
  // Call before linking a program that is to be stored.
  void markRetrievable(GLuint program) const;
  // Notes a linked program to keep; written by storePending(), so a first
  // start does not wait for the files before its first frame.
  void store(std::string_view vertex, std::string_view fragment, GLuint program);
  // Writes the noted programs (which must still exist); a failure to write
  // only costs the next start its head start.
  void storePending();
  const Stats& stats() const { return stats_; }
  // Whether a program of these stages has a file here (which load() may
  // still refuse).
  bool holds(std::string_view vertex, std::string_view fragment) const;
  // The file a program of these stages is kept in.
  std::filesystem::path fileFor(std::string_view vertex, std::string_view fragment) const;

 private:
  struct Functions;
  struct Pending {
    std::filesystem::path file;
    GLuint program;
  };
  void write(const Pending& p);
  std::filesystem::path folder_;
  std::vector<Pending> pending_;
  std::unique_ptr<Functions> gl_;
  std::string driver_;
  Stats stats_;
};

}  // namespace gm
