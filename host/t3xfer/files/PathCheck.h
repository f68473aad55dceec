// What a path names, found without opening it. The commands open only regular files: a
// FIFO would make a reader or a writer wait for the other end, a device would be read or
// written without end, and a directory would look like an empty file, so each is refused
// by what it is before anything opens it. And which file a path names, so that an output
// given the name of an input (the same name, a link to it, a hard link) is refused.
#ifndef T3XFER_PATHCHECK_H
#define T3XFER_PATHCHECK_H

#include <sys/types.h>

#include <optional>
#include <string>

namespace t3xfer {

// True when path names a regular file (after following links) or nothing that can be
// looked at (a missing file: opening it says why). Otherwise false with *error set to
// "ROLE \"PATH\" is not a regular file (a FIFO)", with "a directory", "a character
// device", "a block device" or "a socket" for the others.
bool RegularOrAbsent(const std::string& role, const std::string& path,
                     std::string* error /* OUT */);

// Which file a path names: its device and inode after following links; for a path that
// names no file yet, the folder it would be made in (device and inode, after links; a
// dangling link's target taken as the path) and the name it would have there.
struct FileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string name;  // "" for a file that exists

  bool operator==(const FileIdentity&) const = default;
};

// Nothing when neither the file nor the folder it would be made in can be found.
std::optional<FileIdentity> IdentityOf(const std::string& path);

}  // namespace t3xfer

#endif
