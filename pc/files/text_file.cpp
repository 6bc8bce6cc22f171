#include "pc/files/text_file.h"

#include <algorithm>
#include <cstring>

#include "pc/dos/dos_errors.h"
#include "pc/dos/dos_files.h"
#include "pc/files/file_io.h"

namespace pc {

namespace {
constexpr char CtrlZ = 0x1A;

// Opening an open file closes it first, as the run time does.
void CloseIfOpen(TextFile& f) {
  if (f.Mode == TextFile::Input || f.Mode == TextFile::Output) Close(f);
}

bool Ready(TextFile& f) {
  if (InOutRes) return false;
  if (f.Mode == TextFile::Unassigned) return !IoFailed(RtFileNotAssigned);
  return true;
}

// Makes the next byte available; false at the end of the file (or after an error).
bool Fill(TextFile& f) {
  if (f.Pos < f.End) return true;
  if (f.AtEnd) return false;
  uint16_t done = 0;
  if (IoFailed(DosRead(f.Handle, f.Buffer, sizeof f.Buffer, done))) {
    f.AtEnd = true;
    return false;
  }
  f.Pos = 0;
  f.End = done;
  if (done == 0) f.AtEnd = true;
  return done > 0;
}

// The next character of the text, or -1 at its end (the end of the file or a Ctrl+Z).
int Peek(TextFile& f) {
  if (!Fill(f)) return -1;
  char c = f.Buffer[f.Pos];
  return c == CtrlZ ? -1 : static_cast<unsigned char>(c);
}

// Writes the bytes in one call of DOS (each 64 KiB but the last, for a longer text).
bool WriteOut(TextFile& f, const char* bytes, size_t n) {
  while (n > 0) {
    uint16_t count = uint16_t(std::min<size_t>(n, 0xFFFF)), done = 0;
    int e = DosWrite(f.Handle, bytes, count, done);
    if (!e && done < count) e = RtDiskWriteError;
    if (IoFailed(e)) return false;
    bytes += count;
    n -= count;
  }
  return true;
}

bool Flush(TextFile& f) {
  uint16_t n = f.End;
  f.End = 0;
  return WriteOut(f, f.Buffer, n);
}

void OpenedFor(TextFile& f, uint16_t handle, decltype(TextFile::Mode) mode) {
  f.Handle = handle;
  f.Mode = mode;
  f.Pos = f.End = 0;
  f.AtEnd = false;
}
}  // namespace

void Assign(TextFile& f, std::string_view name) {
  f = TextFile{};
  f.Name = std::string(name);
  f.Mode = TextFile::Closed;
}

void Reset(TextFile& f) {
  if (!Ready(f)) return;
  CloseIfOpen(f);
  uint16_t h = 0;
  if (IoFailed(DosOpen(f.Name, OpenRead, h))) return;
  OpenedFor(f, h, TextFile::Input);
}

void Rewrite(TextFile& f) {
  if (!Ready(f)) return;
  CloseIfOpen(f);
  uint16_t h = 0;
  if (IoFailed(DosCreate(f.Name, 0, h))) return;
  OpenedFor(f, h, TextFile::Output);
}

void CreateIfMissing(TextFile& f) {
  if (!Ready(f)) return;
  CloseIfOpen(f);
  uint16_t h = 0;
  int e = DosCreateNew(f.Name, 0, h);
  if (e == DosFileExists) return;
  if (!e) e = DosClose(h);
  IoFailed(e);
}

void Append(TextFile& f) {
  if (!Ready(f)) return;
  CloseIfOpen(f);
  uint16_t h = 0;
  if (IoFailed(DosOpenAppend(f.Name, h))) return;
  // New text goes where the old text ends: at the first Ctrl+Z of the last 128 bytes.
  uint32_t size = 0, at = 0;
  int e = DosSeek(h, 2, 0, size);
  uint32_t tail = size < 128 ? size : 128;
  char buf[128];
  uint16_t done = 0;
  if (!e) e = DosSeek(h, 0, int32_t(size - tail), at);
  if (!e) e = DosRead(h, buf, uint16_t(tail), done);
  uint32_t end = size;
  for (uint16_t i = 0; !e && i < done; ++i)
    if (buf[i] == CtrlZ) {
      end = size - tail + i;
      break;
    }
  if (!e) e = DosSeek(h, 0, int32_t(end), at);
  if (!e && end < size) e = DosWrite(h, buf, 0, done);  // cuts the file there
  if (e) {
    DosClose(h);
    IoFailed(e);
    return;
  }
  OpenedFor(f, h, TextFile::Output);
}

void Close(TextFile& f) {
  if (!Ready(f)) return;
  if (f.Mode != TextFile::Input && f.Mode != TextFile::Output) {
    IoFailed(RtFileNotOpen);
    return;
  }
  bool flushed = f.Mode != TextFile::Output || Flush(f);
  int e = DosClose(f.Handle);
  f.Mode = TextFile::Closed;
  if (flushed) IoFailed(e);
}

bool Eof(TextFile& f) {
  if (!Ready(f)) return true;
  if (f.Mode != TextFile::Input) {
    IoFailed(RtNotOpenForInput);
    return true;
  }
  return Peek(f) < 0;
}

int ReadLn(TextFile& f, char* dest, int capacity) {
  if (!Ready(f)) return 0;
  if (f.Mode != TextFile::Input) {
    IoFailed(RtNotOpenForInput);
    return 0;
  }
  int n = 0;
  for (;;) {
    int c = Peek(f);
    if (c < 0) break;
    ++f.Pos;
    if (c == '\r') {
      if (Peek(f) == '\n') ++f.Pos;
      break;
    }
    if (c == '\n') break;
    if (n < capacity) dest[n++] = char(c);
  }
  return n;
}

void Write(TextFile& f, std::string_view text) {
  if (!Ready(f)) return;
  if (f.Mode != TextFile::Output) {
    IoFailed(RtNotOpenForOutput);
    return;
  }
  // A text is never split between two writes: one that does not fit into what is left of the
  // buffer follows the buffer's bytes, and one longer than the buffer goes out in a write of
  // its own. A line appended to a log is then one write (see DosOpenAppend).
  if (text.size() > sizeof f.Buffer - f.End) {
    if (!Flush(f)) return;
    if (text.size() > sizeof f.Buffer) {
      WriteOut(f, text.data(), text.size());
      return;
    }
  }
  std::memcpy(f.Buffer + f.End, text.data(), text.size());
  f.End = uint16_t(f.End + text.size());
}

void WriteLn(TextFile& f, std::string_view text) {
  std::string line(text);
  line += "\r\n";
  Write(f, line);
}

}  // namespace pc
