# Precompiled headers for the heaviest headers of the native tests and tools: GoogleTest,
# nlohmann-json and, for the programs that speak HTTP to loyalty-sim, cpp-httplib. They account
# for most of the compile time of a test file. Only C++ sources get them.
#
# kl_precompile(<target> [GTEST] [HTTP] [REUSE_FROM <donor>]): with REUSE_FROM the target uses the
# donor's precompiled header instead of building its own; each one is some 150-200 MB, and the
# targets sharing one must compile with the same definitions.
function(kl_precompile target)
  cmake_parse_arguments(arg "GTEST;HTTP" "REUSE_FROM" "" ${ARGN})
  kl_silence_pch_warnings(${target})
  if(arg_REUSE_FROM)
    target_precompile_headers(${target} REUSE_FROM ${arg_REUSE_FROM})
    return()
  endif()
  set(headers <nlohmann/json.hpp>)
  if(arg_GTEST)
    list(APPEND headers <gtest/gtest.h>)
  endif()
  if(arg_HTTP)
    list(APPEND headers <httplib.h>)
  endif()
  list(TRANSFORM headers PREPEND "$<$<COMPILE_LANGUAGE:CXX>:")
  list(TRANSFORM headers APPEND ">")
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

function(kl_silence_pch_warnings target)
  # With the headers precompiled, GCC 12 inlines std::string differently and then warns falsely
  # that operator+ chains write past a string's buffer (a known fault of that compiler).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow)
  endif()
endfunction()
