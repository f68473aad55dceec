// kxwkw: reader of the host's sectioned system files. A system file holds named section
// files, each with numbered sections (16-byte header "KXSYSF01", then 20-byte directory
// entries). Reads never go outside the file or the open section.
#ifndef KXWKW_SYSFILEIN_H
#define KXWKW_SYSFILEIN_H

#include <cstdint>
#include <cstdio>

#include "kxwkw/Export.h"

class KXWKW_API SysFileIn {
 public:
  SysFileIn();
  ~SysFileIn();
  SysFileIn(const SysFileIn&) = delete;
  SysFileIn& operator=(const SysFileIn&) = delete;

  // True when the file opens, its header and directory are valid and at least one entry
  // carries `name`. Otherwise false, and every later call fails. The three trailing
  // arguments are reserved (always 0).
  bool Init(const char* path, const char* name, int reserved1, int reserved2, int reserved3);
  // True when section n of the Init name exists within the file; reading starts there.
  bool OpenSectionRead(int n);
  // True only when all count bytes lie within the open section; sequential.
  bool Read(void* buffer /* OUT */, uint32_t count);
  // Length in bytes of the open section; 0 when none is open.
  uint32_t SectionLength() const;

 private:
  struct Impl;
  Impl* impl_;
};

#endif
