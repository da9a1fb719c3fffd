// Linux stand-in for the Windows header of the same name, for generated interface headers.
#pragma once
#include "platform/com.h"
