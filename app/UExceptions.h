// The exception classes every module raises: a plain exception carrying an English message,
// and the silent abort that only the application constructor raises.
#pragma once

#include <stdexcept>
#include <string>

namespace quarlen {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

// Raised to end start-up quietly; callers never show it as an error.
class EAbort : public Exception {
 public:
  explicit EAbort(const std::string& message = "Operation aborted") : Exception(message) {}
};

// Input/output failures (a file that cannot be opened, created or written).
class EInOutError : public Exception {
 public:
  using Exception::Exception;
};

// An output file that can not be created or written any more (a full disk, a read-only file
// system): no later row can reach it, so the item ends at once instead of failing row by row.
class EWriteError : public EInOutError {
 public:
  using EInOutError::EInOutError;
};

// A run whose log file is one of its data files: refused before a line is written to it.
class ELogFileIsDataFile : public Exception {
 public:
  using Exception::Exception;
};

class ELogFileIsSource : public ELogFileIsDataFile {
 public:
  ELogFileIsSource() : ELogFileIsDataFile("Log File can not set to Source Data File.") {}
};

class ELogFileIsDest : public ELogFileIsDataFile {
 public:
  ELogFileIsDest() : ELogFileIsDataFile("Log File can not set to Dest Data File.") {}
};

}  // namespace quarlen
