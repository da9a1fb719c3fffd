// Automation values on the wire: every kind the host and the module hand each other (numbers of
// each width, currency, dates, booleans, texts, null, and one-dimensional arrays of them, arrays
// of arrays included), with their exact type and an array's lower bound.
#pragma once

#include "wire_link.h"
#include "platform/com.h"

namespace hostsim::remote {

// A by-reference value travels as the value it refers to, marked "ref".
Json VariantToJson(const VARIANT& v);
// out must be empty (VT_EMPTY); the caller owns what is put there.
void VariantFromJson(const Json& j, VARIANT* out);

}  // namespace hostsim::remote
