/*
 * Stores linked programs as a header followed by the driver's binary, and links from those files
 * on later runs. The constructor sets gl_ only when the driver offers all that is needed, and the
 * other methods test it through enabled(). load() checks a file before the driver sees it, and a
 * refusal deletes the file so the caller compiles afresh. store() only queues a program;
 * storePending() does the slow readback and writing, so queued programs must live until then.
 */
#include "render/gl_program_cache.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

namespace gm {

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kMark = 0x42504d47;  // "GMPB"
constexpr uint32_t kFormatVersion = 1;
// 64 MiB; write() skips a larger binary, which also keeps the length well inside the header's
// 32-bit field.
constexpr size_t kLargestBinary = 64u << 20;

// Copied to and from the file as raw memory: four 32-bit fields and one 64-bit make 24 bytes with
// no padding. A change of layout needs a new kFormatVersion, so that older files are refused.
struct Header {
  uint32_t mark, version, binaryFormat, length;
  uint64_t checksum;
};

// FNV-1a, 64 bits. Passing an earlier result as h continues that hash, which lets fileFor() chain
// several strings without joining them.
uint64_t fnv1a(std::string_view bytes, uint64_t h = 1469598103934665603ull) {
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

}  // namespace

#ifdef __EMSCRIPTEN__
// WebGL has no program binaries.
struct ProgramCache::Functions {};
ProgramCache::ProgramCache(fs::path, gl::ProcLoader) {}
ProgramCache::~ProgramCache() = default;
bool ProgramCache::enabled() const { return false; }
GLuint ProgramCache::load(std::string_view, std::string_view) { return 0; }
void ProgramCache::markRetrievable(GLuint) const {}
void ProgramCache::store(std::string_view, std::string_view, GLuint) {}
void ProgramCache::storePending() {}
void ProgramCache::write(const Pending&) {}
fs::path ProgramCache::fileFor(std::string_view, std::string_view) const { return {}; }
bool ProgramCache::holds(std::string_view, std::string_view) const { return false; }
#else

struct ProgramCache::Functions {
  PFNGLGETPROGRAMBINARYPROC getProgramBinary = nullptr;
  PFNGLPROGRAMBINARYPROC programBinary = nullptr;
  PFNGLPROGRAMPARAMETERIPROC programParameteri = nullptr;
};

ProgramCache::ProgramCache(fs::path folder, gl::ProcLoader loader) : folder_(std::move(folder)) {
  if (folder_.empty() || !loader) return;
  auto f = std::make_unique<Functions>();
  f->getProgramBinary = reinterpret_cast<PFNGLGETPROGRAMBINARYPROC>(loader("glGetProgramBinary"));
  f->programBinary = reinterpret_cast<PFNGLPROGRAMBINARYPROC>(loader("glProgramBinary"));
  f->programParameteri = reinterpret_cast<PFNGLPROGRAMPARAMETERIPROC>(loader("glProgramParameteri"));
  GLint formats = 0;
  gl::glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
  // A driver that does not know the query raises an error and leaves formats at 0; the error is
  // cleared here so that later checks do not see it.
  while (gl::glGetError() != GL_NO_ERROR) {
  }
  if (!f->getProgramBinary || !f->programBinary || !f->programParameteri || formats <= 0) return;
  gl_ = std::move(f);
  // Runs only once the cache is usable. The strings become part of each file name, and a null one
  // counts as "?".
  for (GLenum e : {GL_VENDOR, GL_RENDERER, GL_VERSION, GL_SHADING_LANGUAGE_VERSION}) {
    const GLubyte* s = gl::glGetString(e);
    driver_ += s ? reinterpret_cast<const char*>(s) : "?";
    driver_ += '\n';
  }
}

ProgramCache::~ProgramCache() = default;

bool ProgramCache::enabled() const { return gl_ != nullptr; }

fs::path ProgramCache::fileFor(std::string_view vertex, std::string_view fragment) const {
  uint64_t h = fnv1a(driver_);
  h = fnv1a(vertex, h);
  // The separator marks where the vertex text ends; without it, "ab" with "c" would hash the same
  // as "a" with "bc".
  h = fnv1a("\n--\n", h);
  h = fnv1a(fragment, h);
  char name[32];
  // Sixteen hex digits, ".bin" and the terminating zero take 21 of the 32 bytes.
  std::snprintf(name, sizeof name, "%016llx.bin", static_cast<unsigned long long>(h));
  return folder_ / name;
}

bool ProgramCache::holds(std::string_view vertex, std::string_view fragment) const {
  std::error_code ec;
  return enabled() && fs::is_regular_file(fileFor(vertex, fragment), ec);
}

GLuint ProgramCache::load(std::string_view vertex, std::string_view fragment) {
  if (!enabled()) return 0;
  const fs::path file = fileFor(vertex, fragment);
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    ++stats_.misses;
    return 0;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  // A refused file counts as a miss too, so hits plus misses is the number of lookups made while
  // enabled.
  auto refuse = [&] {
    std::error_code ec;
    fs::remove(file, ec);
    ++stats_.refused;
    ++stats_.misses;
    return GLuint(0);
  };
  Header h{};
  if (bytes.size() < sizeof h) return refuse();
  std::memcpy(&h, bytes.data(), sizeof h);
  const std::string_view binary(bytes.data() + sizeof h, bytes.size() - sizeof h);
  // The length must match exactly: a file of 1024 bytes has to state 1000 after its 24-byte
  // header. The mark and version are tested before the costlier checksum.
  if (h.mark != kMark || h.version != kFormatVersion || h.length != binary.size() || h.checksum != fnv1a(binary))
    return refuse();
  // Errors from earlier calls are drained first, or the check below would blame this binary for
  // them.
  while (gl::glGetError() != GL_NO_ERROR) {
  }
  GLuint id = gl::glCreateProgram();
  gl_->programBinary(id, h.binaryFormat, binary.data(), GLsizei(binary.size()));
  GLint linked = 0;
  gl::glGetProgramiv(id, GL_LINK_STATUS, &linked);
  // An intact file can still fail here, because the driver may reject its own older binary.
  if (gl::glGetError() != GL_NO_ERROR || !linked) {
    gl::glDeleteProgram(id);
    return refuse();
  }
  ++stats_.hits;
  return id;
}

void ProgramCache::markRetrievable(GLuint program) const {
  if (enabled()) gl_->programParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
}

void ProgramCache::store(std::string_view vertex, std::string_view fragment, GLuint program) {
  if (!enabled()) return;
  fs::path file = fileFor(vertex, fragment);
  // Equal sources give equal file names, so only the first program is queued and only that one
  // must stay alive.
  for (const Pending& p : pending_)
    if (p.file == file) return;  // the same program built twice (one per pass)
  pending_.push_back({std::move(file), program});
}

void ProgramCache::storePending() {
  for (const Pending& p : pending_) write(p);
  pending_.clear();
}

void ProgramCache::write(const Pending& p) {
  const GLuint program = p.program;
  // An error left by earlier drawing is not this program's.
  while (gl::glGetError() != GL_NO_ERROR) {
  }
  GLint length = 0;
  gl::glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
  // A length of 0 means that the driver has no binary to give for this program.
  if (length <= 0 || size_t(length) > kLargestBinary) return;
  std::string binary(size_t(length), '\0');
  GLenum format = 0;
  GLsizei written = 0;
  gl_->getProgramBinary(program, length, &written, &format, binary.data());
  if (gl::glGetError() != GL_NO_ERROR || written <= 0) return;
  // The driver may write fewer bytes than it announced; the header's length and checksum cover
  // only those written.
  binary.resize(size_t(written));
  Header h{kMark, kFormatVersion, format, uint32_t(binary.size()), fnv1a(binary)};
  std::error_code ec;
  fs::create_directories(folder_, ec);
  // Written aside and renamed, so a start that dies half-way leaves no half file.
  const fs::path& file = p.file;
  // The part file sits in the same folder, so the rename stays within one file system.
  fs::path part = file;
  part += ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(&h), sizeof h);
    out.write(binary.data(), std::streamsize(binary.size()));
    if (!out) {
      out.close();
      fs::remove(part, ec);
      return;
    }
  }
  fs::rename(part, file, ec);
  if (ec) {
    fs::remove(part, ec);
    return;
  }
  ++stats_.stored;
}

#endif

}  // namespace gm
