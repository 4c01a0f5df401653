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

// A run whose log file is one of its source files: refused before a line is written to it.
class ELogFileIsSource : public Exception {
 public:
  ELogFileIsSource() : Exception("Log File can not set to Source Data File.") {}
};

}  // namespace quarlen
