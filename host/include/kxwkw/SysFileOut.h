// kxwkw: writer of the host's sectioned system files, the counterpart of SysFileIn. Tools
// collect the sections of one or more section files in memory and write the whole file
// at once: the 16-byte header, the directory, then the sections in the order added.
#ifndef KXWKW_SYSFILEOUT_H
#define KXWKW_SYSFILEOUT_H

#include <cstdint>
#include <string>
#include <vector>

#include "kxwkw/Export.h"

class KXWKW_API SysFileOut {
 public:
  // Adds section `number` of section file `name` (at most 8 characters). False when the
  // name is empty or too long, or the pair was added before.
  bool AddSection(const std::string& name, uint16_t number, std::vector<unsigned char> bytes);
  // The complete file image: header, directory and sections.
  std::vector<unsigned char> Image() const;
  // Writes the image to path through a temporary file renamed into place, so a failed
  // write leaves no partial file. The temporary file is made beside path under a name
  // no file has yet, so that no file already there is written over but path itself.
  // False when the file cannot be written, with the reason in *why when given.
  bool Write(const std::string& path, std::string* why = nullptr) const;

 private:
  struct Section {
    std::string name;
    uint16_t number;
    std::vector<unsigned char> bytes;
  };
  std::vector<Section> sections_;
};

#endif
