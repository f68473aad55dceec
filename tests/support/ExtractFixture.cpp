#include "ExtractFixture.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "converters/XFer3Fernwick.h"
#include "converters/XFer3Quillan.h"
#include "extract/Reader.h"
#include "extract/XferProg.h"

using namespace kx;

namespace kxtest {
namespace {

constexpr const char* kFernwickHeader = "#{FW3 T3 extraction V2024\n";
constexpr const char* kQuillanHeader = "#{QL T3 extraction V2024\n";
constexpr const char* kEndLine = "####\n";

void CheckType(int xferType) {
  if (xferType != XFER_TYPE_QUILLAN && xferType != XFER_TYPE_FERNWICK)
    throw std::invalid_argument("xferType must be 2 or 3");
}

std::unique_ptr<XferProg> MakeConverter(int xferType) {
  CheckType(xferType);
  if (xferType == XFER_TYPE_QUILLAN) return std::make_unique<XFer3Quillan>();
  return std::make_unique<XFer3Fernwick>();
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
  CheckType(xferType);
  static const std::vector<int> fernwick = LineOrder(XFER_TYPE_FERNWICK);
  static const std::vector<int> quillan = LineOrder(XFER_TYPE_QUILLAN);
  const std::vector<int>& order = xferType == XFER_TYPE_QUILLAN ? quillan : fernwick;
  std::string block = "#{/S" + std::to_string(number) + "\n";
  for (int field : order) {
    const auto found = fields.find(field);
    if (found != fields.end()) block += found->second;
    block += '\n';
  }
  return block + kEndLine;
}

}  // namespace

std::string ExtractHeader(int xferType) {
  CheckType(xferType);
  return xferType == XFER_TYPE_QUILLAN ? kQuillanHeader : kFernwickHeader;
}

std::string ExtractBlock(int xferType, const FieldMap& fields) { return BlockWithStart(xferType, fields, 1); }

std::string ExtractFile(int xferType, const std::vector<FieldMap>& clients) {
  std::string file = ExtractHeader(xferType);
  int number = 1;
  for (const FieldMap& fields : clients) file += BlockWithStart(xferType, fields, number++);
  return file;
}

LoadedClient::LoadedClient(int xferType, const FieldMap& fields) {
  const std::string path = dir_.Write("client.xtr", ExtractFile(xferType, {fields}));
  ok_ = XferLdr(path.c_str(), PackageConverters()) == kx::XFERLDR_OPENED && LoadClient();
}

LoadedClient::~LoadedClient() { CloseXfer(); }

}  // namespace kxtest
