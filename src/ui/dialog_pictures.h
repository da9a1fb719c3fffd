// The pictures of the module's message dialog, one per kind, drawn as 52 by 52 vector pictures.
#pragma once

#include "platform/ui/picture.h"

namespace kl {

ui::Picture WarningPicture();
ui::Picture ErrorPicture();
ui::Picture InformationPicture();
ui::Picture ConfirmationPicture();

}  // namespace kl
