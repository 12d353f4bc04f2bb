// The class library's exceptions: a text and a help context.
#pragma once

#include <stdexcept>
#include <string>

namespace sys {

class Exception : public std::runtime_error {
public:
  explicit Exception(const std::string& msg, int helpContext = 0)
      : std::runtime_error(msg), HelpContext(helpContext) {}
  int HelpContext;
};

// Input-output failures: a file that cannot be opened, read or written, a
// stream that ends early, stored data that is not what the reader expects.
// ErrorCode is the system's error number when the system reported one.
class EInOutError : public Exception {
public:
  explicit EInOutError(const std::string& msg, int helpContext = 0, int errorCode = 0)
      : Exception(msg, helpContext), ErrorCode(errorCode) {}
  int ErrorCode;
};

// A list operation with a bad index.
class EListError : public Exception {
public:
  using Exception::Exception;
};

}  // namespace sys
