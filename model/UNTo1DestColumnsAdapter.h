// Places each source's columns in a target shared by several sources: a later source's
// column goes to the target column of the same name, or is dropped.
#pragma once

#include "app/UStringList.h"

namespace quarlen {

class TNTo1DestColumnsAdapter {
 public:
  TStringList* IndexMap = nullptr;        // the writer's index map, not owned
  const TStringList* NewNames = nullptr;  // the current source's columns, not owned
  TStringList OriginNames;                // the target's columns
  TStringList NameMap;                    // source column name=target column name

  void SetColumnNames(const TStringList& originNames, const TStringList& newNames);
  void BuildIndexMap();
};

}  // namespace quarlen
