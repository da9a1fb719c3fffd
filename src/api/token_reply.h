// What one token request ended with, as a connection keeps it: the token, or why there is none.
// Connections of one store account hand it to each other, so it is a value of its own.
#pragma once

#include <string>

#include "api/date_time.h"

namespace kl {

enum TKeltoAPIStatus { aas_Unknown = 0, aas_Success = 1, aas_SendError = 2, aas_ParseError = 3 };

struct TTokenReply {
  TKeltoAPIStatus Status = aas_Unknown;
  std::string AccessToken;
  std::string TokenType;
  TDateTime Created = 0;
  TDateTime Expires = 0;
  // The plain words of a failure, and the technical detail of a failure of the network.
  std::string Error;
  std::string ErrorDetail;
  // The reply's body as received: it is turned into indented JSON only when someone reads it.
  std::string Response;
  // Asking once more may mend the failure: the reply was lost or spoilt.
  bool Passing = false;
  // The request never went out: the service is not reachable.
  bool NotSent = false;
};

}  // namespace kl
