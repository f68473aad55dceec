// Converter base. Each source package has a converter derived from XferProg: it carries
// the version tag that the extraction header must match, the field sequence (which field
// each line of a client block holds) as a direct index from field number to line, and
// the per-field hook through which the converter rewrites source encodings. It also
// carries its package's mapping profile, which the reader only hands on: the mapping asks
// the current converter for it (converters/MappingProfile.h).
//
// XferLdr creates the converter (from the registration table it is handed) and CloseXfer
// destroys it; its field index lives from its constructor to its destructor.
#ifndef KX_EXTRACT_XFERPROG_H
#define KX_EXTRACT_XFERPROG_H

#include <cstdint>

namespace kx {

class FieldSet;
struct MappingProfile;

class XferProg {
 public:
  XferProg();
  virtual ~XferProg();
  XferProg(const XferProg&) = delete;
  XferProg& operator=(const XferProg&) = delete;

  // Rewrites the cleaned text of field `field` in place (text holds kGetFieldBufferSize bytes).
  // Returns true for every field number the converter handles. With a null text it only
  // answers and changes nothing.
  virtual bool FieldHook(int field, char* text);
  // Adds to reads the other fields that FieldHook reads when it rewrites `field` (never
  // `field` itself): the fields a hook joins, sums or tests beside the one asked for.
  virtual void AddHookReads(int field, FieldSet& reads) const;
  // Called once at the end of every client block.
  virtual void EndClientHook();

  // Builds the field index from `count` field numbers (count >= 1). False, and no index,
  // for an empty sequence or when the index cannot be allocated ("malloc failure in
  // InitFieldSequence\n" is printed); XferLdr then returns 3.
  bool InitFieldSequence(const uint32_t* sequence, uint32_t count);
  // 1-based line of the field within a client block, 0 when the sequence lacks it.
  uint32_t FieldLineNo(uint32_t field) const;

  uint32_t SequenceCount() const { return sequenceCount_; }
  uint32_t HighestField() const { return highestField_; }
  const char* VersionTag() const { return versionTag_; }
  // True when the constructor built its index; a converter without one reads no client.
  bool Ready() const { return fieldIndex_ != nullptr; }
  // The package's mapping profile; null for a converter without one.
  const MappingProfile* Profile() const { return profile_; }

 protected:
  void SetVersionTag(const char* tag);
  void SetProfile(const MappingProfile* profile) { profile_ = profile; }

 private:
  uint32_t* fieldIndex_ = nullptr;
  uint32_t sequenceCount_ = 0;
  uint32_t highestField_ = 0;
  char versionTag_[128] = {};
  const MappingProfile* profile_ = nullptr;
};

}  // namespace kx

#endif
