// The module's general error kind. Every error the module raises on purpose derives from it;
// ClassName names the kind in messages, as the host's users know them.
#pragma once

#include <stdexcept>
#include <string>

namespace kl {

class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  virtual const char* ClassName() const { return "Exception"; }
};

// The arguments name classes, so they cannot be parenthesised.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define KL_DECLARE_EXCEPTION(Name, Base)                     \
  class Name : public Base {                                 \
   public:                                                   \
    using Base::Base;                                        \
    const char* ClassName() const override { return #Name; } \
  }
// NOLINTEND(bugprone-macro-parentheses)

// The class name of any error, for messages that name the kind of error.
inline const char* ExceptionClassName(const std::exception& e) {
  if (const auto* kl_error = dynamic_cast<const Exception*>(&e)) return kl_error->ClassName();
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return "EOutOfMemory";
  return "Exception";
}

}  // namespace kl

namespace kl {
// Missing set-up: no adapter, no connection, missing settings.
KL_DECLARE_EXCEPTION(EProgrammerNotFound, Exception);
}  // namespace kl
