// DOS's file functions over the host's file descriptors: a DOS handle is
// the descriptor itself, and errno becomes the DOS error code.
#include "dosfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {
uint16_t errno_code(bool creating) {
  switch (errno) {
    case ENOENT: return creating ? doserr::no_path : doserr::not_found;
    case ENOTDIR: return doserr::no_path;
    case EMFILE:
    case ENFILE: return doserr::too_many;
    case EBADF: return doserr::bad_handle;
    default: return doserr::denied;
  }
}

void opened(regs& r, int fd, bool creating) {
  if (fd < 0) return dos_fail(r, errno_code(creating));
  if (fd > 0xffff) {
    ::close(fd);
    return dos_fail(r, doserr::too_many);
  }
  r.ax = static_cast<uint16_t>(fd);
}

void create(regs& r) {
  // Attribute bit 0 makes the file read-only.
  mode_t mode = (r.cx & 1) ? 0444 : 0666;
  opened(r, ::open(static_cast<const char*>(r.buf), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, mode),
         true);
}

void open_file(regs& r) {
  static constexpr int access[] = {O_RDONLY, O_WRONLY, O_RDWR};
  unsigned a = r.al() & 7;
  if (a > 2) return dos_fail(r, doserr::bad_access);
  int fd = ::open(static_cast<const char*>(r.buf), access[a] | O_CLOEXEC);
  struct stat st;
  // DOS opens no directory; the host opens one for reading.
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return dos_fail(r, doserr::denied);
  }
  opened(r, fd, false);
}

void close_file(regs& r) {
  if (::close(r.bx) != 0) dos_fail(r, errno_code(false));
}

// An interrupted read or write goes on unless a break is pending.
void read_file(regs& r) {
  auto* dst = static_cast<uint8_t*>(r.buf);
  if (r.bx == stdin_handle) {
    const int n = std_read(dst, r.cx);
    if (n < 0) return dos_fail(r, errno_code(false));
    r.ax = static_cast<uint16_t>(n);
    return;
  }
  ssize_t got;
  while ((got = ::read(r.bx, dst, r.cx)) < 0 && errno == EINTR && !break_pending()) {
  }
  if (got < 0) return dos_fail(r, errno_code(false));
  r.ax = static_cast<uint16_t>(got);
}

// Writes CX bytes, all of them unless the file takes no more. A count of
// 0 cuts the file at its current position.
void write_file(regs& r) {
  const auto* src = static_cast<const uint8_t*>(r.buf);
  if (r.bx == 1 || r.bx == 2) {
    r.ax = static_cast<uint16_t>(std_write(r.bx, src, r.cx));
    return;
  }
  if (r.cx == 0) {
    off_t at = ::lseek(r.bx, 0, SEEK_CUR);
    if (at < 0 || ::ftruncate(r.bx, at) != 0) return dos_fail(r, errno_code(false));
    r.ax = 0;
    return;
  }
  size_t done = 0;
  while (done < r.cx) {
    ssize_t n = ::write(r.bx, src + done, r.cx - done);
    if (n < 0 && errno == EINTR && !break_pending()) continue;
    if (n < 0) {
      if (done == 0) return dos_fail(r, errno_code(false));
      break;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  r.ax = static_cast<uint16_t>(done);
}
// Moves the file position to CX:DX from the start, the current position
// or the end (AL 0, 1, 2); the new position in DX:AX.
void seek_file(regs& r) {
  static constexpr int origin[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (r.al() > 2) return dos_fail(r, doserr::function);
  const auto offset = static_cast<off_t>((uint32_t{r.cx} << 16) | r.dx);
  const off_t at = ::lseek(r.bx, offset, origin[r.al()]);
  if (at < 0) return dos_fail(r, errno_code(false));
  r.ax = static_cast<uint16_t>(at);
  r.dx = static_cast<uint16_t>(at >> 16);
}

// DOS deletes files only: a directory is refused.
void unlink_file(regs& r) {
  if (::unlink(static_cast<const char*>(r.buf)) != 0) dos_fail(r, errno == EISDIR ? doserr::denied : errno_code(false));
}

void rename_file(regs& r) {
  if (std::rename(static_cast<const char*>(r.buf), static_cast<const char*>(r.buf2)) != 0)
    dos_fail(r, errno_code(false));
}
}  // namespace

void dos_fail(regs& r, uint16_t code) {
  r.cf = true;
  r.ax = code;
}

bool dos_file(regs& r) {
  switch (r.ah()) {
    case dosfn::create: create(r); return true;
    case dosfn::open: open_file(r); return true;
    case dosfn::close: close_file(r); return true;
    case dosfn::read: read_file(r); return true;
    case dosfn::write: write_file(r); return true;
    case dosfn::seek: seek_file(r); return true;
    case dosfn::unlink: unlink_file(r); return true;
    case dosfn::rename: rename_file(r); return true;
    default: return false;
  }
}
