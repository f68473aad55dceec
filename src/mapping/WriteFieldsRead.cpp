// kx_write_fields_read: writes the C++ source of the table of the fields that some part of
// the conversion reads, per source package (FieldsRead of each registered converter), for
// the host's tools. They read extraction files with the library's reader only, so they
// cannot ask the mapping itself: the build runs this program and compiles what it writes
// into t3xfer, so that the table is always the mapping's own, never a copy kept by hand.
//
//   kx_write_fields_read OUT.cpp
#include <cstdio>
#include <memory>
#include <string>

#include "converters/PackageConverters.h"
#include "mapping/MapClient.h"

namespace {

// The fields as the initialiser of an array, sixteen a line.
std::string Initialiser(const kx::FieldSet& fields) {
  constexpr size_t kPerLine = 16;
  std::string text;
  size_t count = 0;
  for (int field : fields.Fields())
    text += (count++ % kPerLine == 0 ? "\n    " : " ") + std::to_string(field) + ",";
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kx_write_fields_read OUT.cpp\n");
    return 2;
  }
  std::string arrays;
  std::string rows;
  for (const kx::ConverterType& type : kx::PackageConverters()) {
    const std::unique_ptr<kx::XferProg> converter(type.create());
    if (converter == nullptr || !converter->Ready()) {
      std::fprintf(stderr, "kx_write_fields_read: no converter for %s\n", type.typeCode);
      return 1;
    }
    const std::string name = "kFields" + std::to_string(type.xferType);
    arrays +=
        "constexpr int " + name + "[] = {" + Initialiser(kx::FieldsRead(*converter)) + "\n};\n";
    rows += "    {" + std::to_string(type.xferType) + ", " + name + "},\n";
  }
  const std::string source =
      "// Written by kx_write_fields_read from the library's mapping tables: do not edit.\n"
      "#include \"FieldsRead.h\"\n\nnamespace t3xfer {\nnamespace {\n\n" +
      arrays +
      "\nstruct PackageFields {\n  int xferType;\n  std::span<const int> fields;\n};\n"
      "constexpr PackageFields kPackages[] = {\n" +
      rows +
      "};\n\n}  // namespace\n\nstd::span<const int> FieldsReadOf(int xferType) {\n"
      "  for (const PackageFields& package : kPackages)\n"
      "    if (package.xferType == xferType) return package.fields;\n"
      "  return {};\n}\n\n}  // namespace t3xfer\n";
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written = std::fwrite(source.data(), 1, source.size(), out) == source.size();
  if (std::fclose(out) != 0 || !written) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
