// Base behaviour of the writer contract.
#include "engine/UDataWriter.h"

#include "engine/UDataReader.h"

namespace quarlen {

std::string TDataWriter::ClassName() const { return ClassNameOf(typeid(*this)); }

std::string TDataWriter::GetDebugText() {
  return "DataWriter class " + ClassName() + "\r\n Desc: " + GetDescription();
}

}  // namespace quarlen
