// Base behaviour of the reader contract.
#include "engine/UDataReader.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "app/URtl.h"

namespace quarlen {

std::string ClassNameOf(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle allocates its result with malloc, so the pointer releases it with std::free.
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  // When demangling fails, the raw name from type_info is used as it is.
  std::string name = status == 0 && demangled ? demangled.get() : type.name();
  size_t colon = name.rfind("::");
  // "quarlen::TTxtReader" becomes "TTxtReader"; a name without "::" is returned whole.
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

std::string TDataReader::ClassName() const { return ClassNameOf(typeid(*this)); }

std::string TDataReader::GetPositionText() { return " Row " + IntToStr(GetRecordIndex()); }

std::string TDataReader::GetDebugDescription() {
  return "DataReader class " + ClassName() + "\r\n Desc: " + GetDescription();
}

void TDataReader::OpenForSample(int rowCount) {
  (void)rowCount;
  Open();
}

// A reader count of -1 reads as 0.
int TDataReader::GetRecordCount() { return std::max(0, DoGetRecordCount()); }

void TDataReader::NextUntilIndex(int index) {
  // The loop ends at `index` or when the data runs out, whichever comes first.
  while (GetRecordIndex() < index && HasNext()) {
    int before = GetRecordIndex();
    Next();
    // A reader whose index does not move would spin here forever.
    if (GetRecordIndex() == before) break;
  }
}

}  // namespace quarlen
