#include "door/util/files.h"

#include "pc/dos/dos_files.h"
#include "pc/files/file_io.h"
#include "pc/files/text_file.h"
#include "pc/machine/load.h"

namespace door {

pc::CountedString<79> ProgramDirectory;
pc::CountedString<79> StartDirectory;

namespace {
const pc::AtLoad reset(pc::PhaseProgram, [] {
  ProgramDirectory = "";
  StartDirectory = "";
});
}  // namespace

pc::CountedString<79> GetProgramDirectory() {
  if (ProgramDirectory.Empty()) {
    std::string path = pc::ParamStr0();
    size_t slash = path.rfind('\\');
    std::string_view dir = slash == std::string::npos ? std::string_view() : std::string_view(path).substr(0, slash + 1);
    ProgramDirectory = UpperText(StripBackslash(dir));
  }
  return ProgramDirectory;
}

pc::CountedString<79> GetStartDirectory() {
  if (StartDirectory.Empty()) StartDirectory = pc::GetDir(0);
  return pc::CountedString<79>(UpperText(StartDirectory));
}

String255 AddBackslash(std::string_view path) {
  String255 r(path);
  if (!r.Empty() && r[r.Length()] != ':' && r[r.Length()] != '\\') r += '\\';
  return r;
}

String255 StripBackslash(std::string_view path) {
  String255 r(path);
  if (!r.Empty() && r[r.Length()] == '\\') r.SetLength(r.Length() - 1);
  return r;
}

bool FileExists(std::string_view name) {
  if (name.empty()) return false;
  uint16_t attributes = 0;
  pc::GetFAttr(name, attributes);
  return pc::DosError == 0 && (attributes & (pc::AttrDirectory | pc::AttrVolume)) == 0;
}

String255 ReadTextLine(std::string_view name, uint16_t n) {
  String255 line;
  if (name.empty() || n == 0 || !FileExists(name)) return line;
  pc::TextFile f;
  pc::Assign(f, name);
  pc::Reset(f);
  uint16_t k = 0;
  while (k < n && !pc::Eof(f)) {
    pc::ReadLn(f, line);
    ++k;
  }
  if (k < n) line = "";
  pc::Close(f);
  return line;
}

void AppendTextLine(std::string_view name, std::string_view line) {
  if (name.empty()) return;
  pc::TextFile f;
  pc::Assign(f, name);
  // Made only while still missing: a call on another node may have made it, and written its
  // line, since the look.
  if (!FileExists(name)) pc::CreateIfMissing(f);
  pc::Append(f);
  pc::WriteLn(f, line);
  pc::Close(f);
}

}  // namespace door
