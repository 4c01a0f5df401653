// The first model of every session: what is converted into what. The set kind of the
// session (one to one, many to one, many to many) follows from the two type names.
#pragma once

#include <memory>
#include <string>

#include "engine/UItemOptions.h"
#include "model/UDataConvertModel.h"

namespace quarlen {

inline constexpr const char* SetType1To1 = "SetType1To1";
inline constexpr const char* SetTypeNTo1 = "SetTypeNTo1";
inline constexpr const char* SetTypeNToN = "SetTypeNToN";

class TConvertTypeOptions : public TDataConvertModel, public TItemConvertType {
 public:
  std::string ConvertType;
  std::string SourceType;
  std::string DestType;
  std::string SourceStoreType;

  // "FileToFile" gives source type "File" and destination type "File".
  static std::unique_ptr<TConvertTypeOptions> CreateFromConvertType(const std::string& convertType);
  // Nothing when the file has no known section or its source or destination type is empty.
  static std::unique_ptr<TConvertTypeOptions> CreateFromFile(const std::string& sessionFile);
  // The destination type of an older session layout (section "Unload").
  static std::string ReadLegacyDestType(const std::string& sessionFile);

  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsSame(const TDataConvertModel& other) const override;

  // A copy whose empty source or destination type is taken from the convert type.
  std::unique_ptr<TConvertTypeOptions> Clone() const;
  bool Is1To1() const;
  bool IsNTo1() const;
  bool IsNToN() const;
  // "SetType1To1", "SetTypeNTo1", "SetTypeNToN", or empty for a set target with a single source.
  std::string SetKind() const;
  std::string AsText() const;

  const std::string& GetDestType() const override { return DestType; }
};

// The session section of a file, by the first of "[load]", "[unload]", "[import]",
// "[export]", "[convert]" that its lower-cased text holds; empty when none.
std::string DetectSessionSection(const std::string& sessionFile);

}  // namespace quarlen
