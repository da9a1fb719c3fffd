#pragma once

#include "platform/exception.h"

namespace kl {
// Parse and conversion errors of the reply readers.
KL_DECLARE_EXCEPTION(EKeltoAPIException, Exception);
}  // namespace kl
