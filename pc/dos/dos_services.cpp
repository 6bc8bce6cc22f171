/*
 * Answers the DOS interrupts 21h and 2Fh by moving values between the machine's registers and
 * memory and the clock, drive and file functions. Int21 selects the service by AH, reads names and
 * buffers out of machine memory, calls the matching function and writes its results back. Services
 * that can fail report through Result, with the carry flag set and the error number in AX. The
 * handlers are installed as interrupt vectors at load, together with the default version and SHARE
 * settings.
 */
#include "pc/dos/dos_services.h"

#include <algorithm>
#include <string>

#include "pc/cpu/cpu.h"
#include "pc/cpu/memory.h"
#include "pc/dos/dos_clock.h"
#include "pc/dos/dos_drives.h"
#include "pc/dos/dos_errors.h"
#include "pc/dos/dos_files.h"
#include "pc/machine/load.h"
#include "pc/runtime/runtime.h"

namespace pc {

// Function 30h returns this in AX with the major version in AL and the minor in AH: 6 and 0x16 =
// 22, so 6.22.
uint16_t DosVersion = 0x1606;
bool ShareInstalled = false;

namespace {

// Bounds the reading of a name that has no terminating zero; a longer name is cut to 128
// characters.
constexpr size_t MaxAsciiz = 128;

// The functions (AH) of interrupt 21h served here.
enum class DosFunction : uint8_t {
  SelectDrive = 0x0E,
  CurrentDrive = 0x19,
  SetVector = 0x25,
  GetDate = 0x2A,
  SetDate = 0x2B,
  GetTime = 0x2C,
  SetTime = 0x2D,
  Version = 0x30,
  GetVector = 0x35,
  MakeDirectory = 0x39,
  RemoveDirectory = 0x3A,
  ChangeDirectory = 0x3B,
  Create = 0x3C,
  Open = 0x3D,
  Close = 0x3E,
  Read = 0x3F,
  Write = 0x40,
  Delete = 0x41,
  Seek = 0x42,
  Attributes = 0x43,
  CurrentDirectory = 0x47,
  Terminate = 0x4C,
};

std::string Asciiz(uint16_t seg, uint16_t ofs) {
  std::string s;
  for (size_t i = 0; i < MaxAsciiz; ++i) {
    // The offset wraps within the segment, so a name starting at FFFFh continues at offset 0.
    char c = char(PeekB(seg, uint16_t(ofs + i)));
    if (!c) break;
    s += c;
  }
  return s;
}

// Success leaves AX alone, so a service that returns a value there stores it itself, and only when
// there was no error, or it would overwrite the error number.
void Result(Registers& r, int error) {
  if (error) {
    r.Flags |= CarryFlag;
    r.AX = uint16_t(error);
  } else {
    r.Flags &= uint16_t(~CarryFlag);
  }
}

void Int21(Registers& r) {
  switch (DosFunction(r.AH())) {
    case DosFunction::SelectDrive:  // a drive that does not exist is ignored
      DosSelectDrive(r.DL());
      // The count is the size of the drive table, 26, however many drives are mounted.
      r.SetAL(DriveCount);
      break;
    case DosFunction::CurrentDrive:
      r.SetAL(uint8_t(DosCurrentDrive()));
      break;
    case DosFunction::SetVector:
      SetIntVec(r.AL(), MakeFar(r.DS, r.DX));
      break;
    case DosFunction::GetVector: {
      FarPtr p = GetIntVec(r.AL());
      r.ES = FarSeg(p);
      r.BX = FarOfs(p);
      break;
    }
    case DosFunction::GetDate: {
      uint16_t y, m, d, w;
      GetDate(y, m, d, w);
      r.CX = y;
      r.SetDH(uint8_t(m));
      r.SetDL(uint8_t(d));
      r.SetAL(uint8_t(w));
      break;
    }
    case DosFunction::SetDate:  // the clock is the host's and cannot be set
    case DosFunction::SetTime:  // likewise
      // AL = FFh tells the program that the date or time was not accepted.
      r.SetAL(0xFF);
      break;
    case DosFunction::GetTime: {
      uint16_t h, m, s, c;
      GetTime(h, m, s, c);
      r.SetCH(uint8_t(h));
      r.SetCL(uint8_t(m));
      r.SetDH(uint8_t(s));
      r.SetDL(uint8_t(c));
      break;
    }
    case DosFunction::Version:
      r.AX = DosVersion;
      r.BX = 0;
      r.CX = 0;
      break;
    case DosFunction::MakeDirectory:
      Result(r, DosMakeDirectory(Asciiz(r.DS, r.DX)));
      break;
    case DosFunction::RemoveDirectory:
      Result(r, DosRemoveDirectory(Asciiz(r.DS, r.DX)));
      break;
    case DosFunction::ChangeDirectory:
      Result(r, DosChangeDirectory(Asciiz(r.DS, r.DX)));
      break;
    case DosFunction::Create: {
      uint16_t h = 0;
      int e = DosCreate(Asciiz(r.DS, r.DX), r.CX, h);
      Result(r, e);
      if (!e) r.AX = h;
      break;
    }
    case DosFunction::Open: {
      uint16_t h = 0;
      int e = DosOpen(Asciiz(r.DS, r.DX), r.AL(), h);
      Result(r, e);
      if (!e) r.AX = h;
      break;
    }
    case DosFunction::Close:
      Result(r, DosClose(r.BX));
      break;
    case DosFunction::Read:
    case DosFunction::Write: {
      // The buffer lies in the machine's memory.
      std::string buf(r.CX, '\0');
      uint16_t done = 0;
      int e;
      if (r.AH() == 0x3F) {
        e = DosRead(r.BX, buf.data(), r.CX, done);
        // Only the bytes actually read are copied, so the rest of the program's buffer keeps its
        // contents, and after an error nothing is copied. Offsets wrap within DS.
        for (uint16_t i = 0; i < done; ++i) PokeB(r.DS, uint16_t(r.DX + i), uint8_t(buf[i]));
      } else {
        for (uint16_t i = 0; i < r.CX; ++i) buf[i] = char(PeekB(r.DS, uint16_t(r.DX + i)));
        // CX = 0 is passed on as well, because DosWrite then sets the file's length to the current
        // position.
        e = DosWrite(r.BX, buf.data(), r.CX, done);
      }
      Result(r, e);
      if (!e) r.AX = done;
      break;
    }
    case DosFunction::Delete:
      Result(r, DosDelete(Asciiz(r.DS, r.DX)));
      break;
    case DosFunction::Seek: {
      uint32_t pos = 0;
      // CX is the high half of the offset: FFFFh with DX = FFF0h is -16, which with AL = 2 goes to
      // 16 bytes before the end.
      int e = DosSeek(r.BX, r.AL(), int32_t(uint32_t(r.CX) << 16 | r.DX), pos);
      Result(r, e);
      if (!e) {
        r.DX = uint16_t(pos >> 16);
        r.AX = uint16_t(pos);
      }
      break;
    }
    case DosFunction::Attributes: {
      std::string name = Asciiz(r.DS, r.DX);
      if (r.AL() == 0) {
        uint16_t a = 0;
        int e = DosGetAttributes(name, a);
        Result(r, e);
        if (!e) r.CX = a;
      } else if (r.AL() == 1) {
        Result(r, DosSetAttributes(name, r.CX));
      } else {
        Result(r, DosInvalidFunction);
      }
      break;
    }
    case DosFunction::CurrentDirectory: {
      // DL counts from 1 with 0 for the current drive, while the drive functions count from 0: DL
      // = 3 becomes 2, C:.
      int drive = r.DL() == 0 ? DosCurrentDrive() : r.DL() - 1;
      if (!DriveMounted(drive)) {
        Result(r, DosInvalidDrive);
        break;
      }
      // The buffer holds 64 bytes: at most 63 characters and the terminating zero.
      std::string dir = DosCurrentDirectory(drive).substr(0, 63);
      // The loop runs one step past the text to store the terminating zero, so a root directory
      // gives a single zero byte.
      for (size_t i = 0; i <= dir.size(); ++i)
        PokeB(r.DS, uint16_t(r.SI + i), i < dir.size() ? uint8_t(dir[i]) : 0);
      Result(r, DosOk);
      break;
    }
    case DosFunction::Terminate:
      Halt(r.AL());
    default:
      // DOS answers a function it does not provide with AL = 0.
      r.SetAL(0);
      break;
  }
}

void Int2F(Registers& r) {
  // AX = 1000h is the installation check for SHARE, where AL = FFh means installed and 0 not
  // installed.
  if (r.AX == 0x1000) r.SetAL(ShareInstalled ? 0xFF : 0x00);
  // Nothing else is resident: every other request returns unchanged.
}

// Setting both vectors here also undoes a program's earlier change to them through function 25h.
const AtLoad reset(PhaseDos, [] {
  DosVersion = 0x1606;
  ShareInstalled = false;
  SetIntVec(0x21, Int21);
  SetIntVec(0x2F, Int2F);
});

}  // namespace
}  // namespace pc
