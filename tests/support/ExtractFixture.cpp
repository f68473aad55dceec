/*
 * Builds extraction text from the converters' own field order, so that tests follow when that
 * order changes. LineOrder asks a new converter for the line of each field, FieldsInLineOrder
 * caches the result per xferType, and BlockWithStart walks it to write a block. ExtractFile joins
 * header and blocks, and LoadedClient writes such a file, opens it and loads its one client.
 */
#include "ExtractFixture.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>

#include "extract/Reader.h"
#include "extract/XferProg.h"

using namespace kx;

namespace kxtest {
namespace {

constexpr const char* kEndLine = "####\n";

// The registration row of the package; std::invalid_argument when there is none.
const ConverterType& PackageRow(int xferType) {
  for (const ConverterType& row : PackageConverters()) {
    if (row.xferType == xferType) return row;
  }
  throw std::invalid_argument("no package converter of xferType " + std::to_string(xferType));
}

std::unique_ptr<XferProg> MakeConverter(int xferType) {
  std::unique_ptr<XferProg> converter(PackageRow(xferType).create());
  if (converter == nullptr) throw std::bad_alloc();
  return converter;
}

// Field numbers in line order, taken from the converter's own index.
std::vector<int> LineOrder(int xferType) {
  const std::unique_ptr<XferProg> converter = MakeConverter(xferType);
  std::vector<int> fields(converter->SequenceCount(), 0);
  for (uint32_t field = 0; field <= converter->HighestField(); ++field) {
    const uint32_t line = converter->FieldLineNo(field);
    if (line != 0) fields[line - 1] = static_cast<int>(field);
  }
  return fields;
}

std::string BlockWithStart(int xferType, const FieldMap& fields, int number) {
  std::string block = "#{/S" + std::to_string(number) + "\n";
  // A map key outside the package's sequence is dropped without an error, and a line end inside a
  // value would shift the fields after it.
  for (int field : FieldsInLineOrder(xferType)) {
    const auto found = fields.find(field);
    if (found != fields.end()) block += found->second;
    block += '\n';
  }
  return block + kEndLine;
}

}  // namespace

const std::vector<int>& FieldsInLineOrder(int xferType) {
  static std::map<int, std::vector<int>> orders;
  auto found = orders.find(xferType);
  // Map nodes stay in place when others are added, so references returned earlier remain valid.
  if (found == orders.end()) found = orders.emplace(xferType, LineOrder(xferType)).first;
  return found->second;
}

// The package's type code and its converter's version tag.
std::string ExtractHeader(int xferType) {
  return std::string("#{") + PackageRow(xferType).typeCode + " T3 extraction " +
         MakeConverter(xferType)->VersionTag() + "\n";
}

std::string ExtractBlock(int xferType, const FieldMap& fields) {
  return BlockWithStart(xferType, fields, 1);
}

std::string ExtractFile(int xferType, const std::vector<FieldMap>& clients) {
  std::string file = ExtractHeader(xferType);
  int number = 1;
  for (const FieldMap& fields : clients) file += BlockWithStart(xferType, fields, number++);
  return file;
}

int OpenExtractFile(const std::string& path) { return XferLdr(path.c_str(), PackageConverters()); }

LoadedClient::LoadedClient(int xferType, const FieldMap& fields) {
  const std::string path = dir_.Write("client.xtr", ExtractFile(xferType, {fields}));
  ok_ = OpenExtractFile(path) == kx::kXferLdrOpened && LoadClient();
}

// Runs whether or not the opening succeeded, and before dir_, which holds the file, is destroyed.
LoadedClient::~LoadedClient() { CloseXfer(); }

}  // namespace kxtest
