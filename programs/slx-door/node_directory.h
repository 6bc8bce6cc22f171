// The directory of a call's node in the door's directory (DOOR/SLXNODE<n>), taken for the call:
// made when it is missing; refused when it is a symbolic link, not a directory, another user's
// or writable by others (whoever could change it could hand the program another door); and
// locked with flock, so that one call at a time has the node. The lock is on a descriptor
// that the program inherits when the launcher becomes it, so it lasts as long as the call:
// the program reads the node's files as it starts, and a second call on the node meanwhile
// would rewrite them under it.
#pragma once
#include <string>
#include <string_view>

namespace launcher {

struct NodeDirectory {
  std::string Path;
  int Fd = -1;  // open on the directory, holding its lock; inherited by the program
};

enum class NodeTaken { Taken, Busy, Refused };

// Takes the node's directory at path. Busy: another call holds its lock (nothing changed);
// Refused: error says why in one line.
NodeTaken TakeNodeDirectory(const std::string& path, NodeDirectory& node, std::string& error);

// Writes the file name in the node's directory whole: the bytes go to a new file of a name
// that no other file there has (made with O_EXCL, so that no link planted in the directory is
// written through), which then takes the name.
bool WriteNodeFile(const NodeDirectory& node, const std::string& name, std::string_view bytes, std::string& error);

}  // namespace launcher
