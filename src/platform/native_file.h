// The system's handle of an open file, as the file classes of this layer keep it.
#pragma once

namespace kl {

#ifdef _WIN32
using NativeFile = void*;  // a HANDLE
inline constexpr NativeFile kNoNativeFile = nullptr;
#else
using NativeFile = int;  // a file descriptor
inline constexpr NativeFile kNoNativeFile = -1;
#endif

}  // namespace kl
