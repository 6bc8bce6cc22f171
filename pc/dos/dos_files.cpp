/*
 * Implements DOS file handles on top of host file descriptors. Opening and creating resolve the
 * DOS path, ask the fault hook, check the host file and then enter the descriptor in the handle
 * table; reading, writing, seeking and closing look the handle up there again. The table is shared
 * by all of these functions and owns its descriptors until DosClose or the reset at load. Host
 * failures come back as DOS error numbers, except that a full disk shows only as a smaller byte
 * count.
 */
#include "pc/dos/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "pc/dos/dos_drives.h"
#include "pc/dos/dos_errors.h"
#include "pc/machine/load.h"

namespace pc {

int (*DosFaultHook)(DosCall, std::string_view) = nullptr;

namespace {

// A negative Fd marks a free slot, so an entry must be cleared once its descriptor is closed.
struct HandleEntry {
  int Fd = -1;
  std::string Dos;      // full DOS path, for faults
  bool Append = false;  // opened by DosOpenAppend
};
// The index is the DOS handle. Slots below FirstFileHandle are never filled, which leaves 20 - 5 =
// 15 files open at a time.
std::array<HandleEntry, MaxHandles> Handles;
constexpr int FirstFileHandle = 5;

void CloseAll() {
  for (auto& h : Handles) {
    if (h.Fd >= 0) ::close(h.Fd);
    h = HandleEntry{};
  }
}
// The descriptors must be closed before their entries are cleared, or they would stay open with
// nothing referring to them.
const AtLoad reset(PhaseDos, [] {
  CloseAll();
  DosFaultHook = nullptr;
});

int Fault(DosCall call, const std::string& dos) { return DosFaultHook ? DosFaultHook(call, dos) : 0; }

int FromErrno(int e) {
  switch (e) {
    case ENOENT: return DosFileNotFound;
    case ENOTDIR: return DosPathNotFound;
    case EMFILE:
    case ENFILE: return DosTooManyOpenFiles;
    case EBADF: return DosAccessDenied;  // reading a handle opened for writing, and so on
    default: return DosAccessDenied;
  }
}

// Gives null for a standard device as well as for a closed or out-of-range handle; the callers
// turn that into error 6.
HandleEntry* Entry(uint16_t handle) {
  if (handle < FirstFileHandle || handle >= MaxHandles || Handles[handle].Fd < 0) return nullptr;
  return &Handles[handle];
}

// Takes over fd: it goes into the lowest free slot, or is closed when the table is full, so the
// caller must not close it in either case.
int NewHandle(int fd, const std::string& dos, uint16_t& handle, bool append = false) {
  for (int h = FirstFileHandle; h < MaxHandles; ++h)
    if (Handles[h].Fd < 0) {
      Handles[h] = {fd, dos, append};
      handle = uint16_t(h);
      return DosOk;
    }
  ::close(fd);
  return DosTooManyOpenFiles;
}

// The attributes of a host entry: directories, and files that nobody may write are
// read-only; files carry the archive bit.
uint16_t Attributes(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return AttrDirectory;
  return uint16_t(AttrArchive | ((st.st_mode & 0222) == 0 ? AttrReadOnly : 0));
}

// A full disk, a quota or the file size limit: fewer bytes, as DOS reports a full disk.
bool DiskFull(int e) { return e == ENOSPC || e == EDQUOT || e == EFBIG; }

// One write at the end of an append handle's file, or none.
int AppendWhole(int fd, const void* buffer, uint16_t count, uint16_t& done) {
  ssize_t n;
  while ((n = ::write(fd, buffer, count)) < 0 && errno == EINTR) {
  }
  // done is still the 0 set by DosWrite, so a full disk reads as success with no bytes written.
  if (n < 0) return DiskFull(errno) ? DosOk : FromErrno(errno);
  if (n < count) {
    // The part written is the file's last bytes unless another process has appended since:
    // then it stays, as cutting would take that process's bytes too.
    off_t end = ::lseek(fd, 0, SEEK_CUR);
    struct stat st;
    // With 1000 bytes in the file and only 50 of 200 written, end is 1050; if the size is 1050
    // too, the file is cut back to 1000 and done stays 0. A larger size means later bytes from
    // elsewhere, and done becomes 50.
    if (end >= n && ::fstat(fd, &st) == 0 && st.st_size == end && ::ftruncate(fd, end - n) == 0) return DosOk;
  }
  done = uint16_t(n);
  return DosOk;
}

int Open(std::string_view path, uint8_t access, int flags, uint16_t& handle) {
  ResolvedPath r;
  if (int e = ResolveDosPath(path, r)) return e;
  if (!r.Exists) return DosFileNotFound;
  if (r.IsDirectory) return DosAccessDenied;
  if (int e = Fault(DosCall::Open, r.Dos)) return e;
  struct stat st;
  // The entry found while resolving may be a link without a target, which fails here.
  if (::stat(r.Host.c_str(), &st) != 0) return DosFileNotFound;
  // Pipes and devices are refused before the open, which could block on a pipe.
  if (!S_ISREG(st.st_mode)) return DosAccessDenied;
  // DOS refuses to open a read-only file for writing, whoever asks.
  if (access != OpenRead && (Attributes(st) & AttrReadOnly)) return DosAccessDenied;
  // O_CLOEXEC keeps the descriptor from passing to a program this process executes.
  int fd = ::open(r.Host.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return FromErrno(errno);
  return NewHandle(fd, r.Dos, handle, flags & O_APPEND);
}

}  // namespace

int DosGetAttributes(std::string_view path, uint16_t& attributes) {
  ResolvedPath r;
  if (int e = ResolveDosPath(path, r)) return e;
  if (!r.Exists) return DosFileNotFound;
  struct stat st;
  if (::stat(r.Host.c_str(), &st) != 0) return DosFileNotFound;
  if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return DosAccessDenied;
  attributes = Attributes(st);
  return DosOk;
}

int DosSetAttributes(std::string_view path, uint16_t attributes) {
  ResolvedPath r;
  if (int e = ResolveDosPath(path, r)) return e;
  if (!r.Exists) return DosFileNotFound;
  struct stat st;
  if (::stat(r.Host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return DosAccessDenied;
  // These two bits cannot be set on a file. Hidden, system and archive are accepted but have no
  // effect, as only read-only maps to the host's mode.
  if (attributes & (AttrDirectory | AttrVolume)) return DosAccessDenied;
  mode_t mode = st.st_mode & 07777;
  // Read-only takes away all three write bits; removing it gives back the owner's alone, and only
  // if none is set. Mode 0664 thus becomes 0444 and then 0644.
  if (attributes & AttrReadOnly) mode &= ~mode_t(0222);
  else if ((mode & 0222) == 0) mode |= 0200;
  return ::chmod(r.Host.c_str(), mode) == 0 ? DosOk : DosAccessDenied;
}

namespace {
int Create(std::string_view path, uint16_t attributes, bool onlyNew, uint16_t& handle) {
  ResolvedPath r;
  // A last name DOS would not accept counts as a bad path when creating, so error 2 becomes 3.
  if (int e = ResolveDosPath(path, r)) return e == DosFileNotFound ? DosPathNotFound : e;
  if (r.IsDirectory) return DosAccessDenied;
  if (int e = Fault(DosCall::Create, r.Dos)) return e;
  if (r.Exists) {
    if (onlyNew) return DosFileExists;
    uint16_t a = 0;
    // This also refuses an existing entry that is not a regular file, before O_TRUNC can touch it.
    if (DosGetAttributes(path, a) != DosOk || (a & AttrReadOnly)) return DosAccessDenied;
  }
  // O_EXCL makes the host refuse a file that appeared after the Exists test above; that EEXIST is
  // reported as DosFileExists.
  int flags = O_RDWR | O_CREAT | O_CLOEXEC | (onlyNew ? O_EXCL : O_TRUNC);
  // The mode governs later opens only: a file created read-only can still be written through this
  // handle.
  int fd = ::open(r.Host.c_str(), flags, (attributes & AttrReadOnly) ? 0444 : 0666);
  if (fd < 0) return onlyNew && errno == EEXIST ? DosFileExists : FromErrno(errno);
  return NewHandle(fd, r.Dos, handle);
}
}  // namespace

int DosCreate(std::string_view path, uint16_t attributes, uint16_t& handle) {
  return Create(path, attributes, false, handle);
}

int DosCreateNew(std::string_view path, uint16_t attributes, uint16_t& handle) {
  return Create(path, attributes, true, handle);
}

int DosOpen(std::string_view path, uint8_t mode, uint16_t& handle) {
  // The sharing bits are dropped and have no effect: mode 0x42 gives access 2, read and write.
  uint8_t access = mode & 0x07;
  if (access > OpenReadWrite) return DosInvalidAccessCode;
  return Open(path, access, access == OpenRead ? O_RDONLY : access == OpenWrite ? O_WRONLY : O_RDWR, handle);
}

int DosOpenAppend(std::string_view path, uint16_t& handle) {
  return Open(path, OpenReadWrite, O_RDWR | O_APPEND, handle);
}

int DosClose(uint16_t handle) {
  HandleEntry* h = Entry(handle);
  if (!h) return DosInvalidHandle;
  // The hook is asked first but its answer waits until the handle is released; it then takes
  // precedence over the result of close.
  int fault = Fault(DosCall::Close, h->Dos);
  // The handle is given back even when closing fails, as DOS does.
  int rc = ::close(h->Fd);
  *h = HandleEntry{};
  if (fault) return fault;
  return rc == 0 ? DosOk : DosAccessDenied;
}

int DosRead(uint16_t handle, void* buffer, uint16_t count, uint16_t& done) {
  done = 0;
  HandleEntry* h = Entry(handle);
  if (!h) return DosInvalidHandle;
  if (int e = Fault(DosCall::Read, h->Dos)) return e;
  size_t got = 0;
  // The host may return less than was asked, so reading goes on until count is reached or the file
  // ends. At the end of the file the result is success with done 0. An error part way also leaves
  // done 0, although the position has moved.
  while (got < count) {
    ssize_t n = ::read(h->Fd, static_cast<char*>(buffer) + got, count - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return FromErrno(errno);
    }
    if (n == 0) break;
    got += size_t(n);
  }
  done = uint16_t(got);
  return DosOk;
}

int DosWrite(uint16_t handle, const void* buffer, uint16_t count, uint16_t& done) {
  done = 0;
  HandleEntry* h = Entry(handle);
  if (!h) return DosInvalidHandle;
  if (int e = Fault(DosCall::Write, h->Dos)) return e;
  if (count == 0) {
    // The length becomes the current position, so a position beyond the end extends the file
    // instead.
    off_t at = ::lseek(h->Fd, 0, SEEK_CUR);
    if (at < 0 || ::ftruncate(h->Fd, at) != 0) return FromErrno(errno);
    return DosOk;
  }
  if (h->Append) return AppendWhole(h->Fd, buffer, count, done);
  size_t put = 0;
  while (put < count) {
    ssize_t n = ::write(h->Fd, static_cast<const char*>(buffer) + put, count - put);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (DiskFull(errno)) break;  // fewer bytes
      return FromErrno(errno);
    }
    put += size_t(n);
  }
  done = uint16_t(put);
  return DosOk;
}

int DosSeek(uint16_t handle, uint8_t origin, int32_t offset, uint32_t& position) {
  HandleEntry* h = Entry(handle);
  if (!h) return DosInvalidHandle;
  if (origin > 2) return DosInvalidFunction;
  int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
  // From the start the offset is unsigned, so the bits of -1 mean 4294967295; from the position or
  // the end they mean one byte back.
  off_t at = ::lseek(h->Fd, origin == 0 ? off_t(uint32_t(offset)) : off_t(offset), whence);
  // Reached, for one, when a relative offset would lead before the start of the file.
  if (at < 0) return DosInvalidFunction;
  position = uint32_t(at);
  return DosOk;
}

int DosDelete(std::string_view path) {
  ResolvedPath r;
  if (int e = ResolveDosPath(path, r)) return e;
  if (!r.Exists) return DosFileNotFound;
  uint16_t a = 0;
  if (int e = DosGetAttributes(path, a)) return e;
  // The host would let a read-only file be unlinked, since that depends on the directory's
  // permissions, so the DOS rule is enforced here.
  if (a & (AttrReadOnly | AttrDirectory)) return DosAccessDenied;
  return ::unlink(r.Host.c_str()) == 0 ? DosOk : FromErrno(errno);
}

int DosOpenHandles() {
  int n = 0;
  for (auto& h : Handles) n += h.Fd >= 0;
  return n;
}

}  // namespace pc
