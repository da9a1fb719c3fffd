# Type libraries and C++ headers generated from the IDL files with widl.
if(NOT KL_WIDL)
  # The native build only needs the headers; any widl generates the same ones.
  set(KL_WIDL x86_64-w64-mingw32-widl)
  set(KL_WIDL_BITS --win64)
endif()
find_program(KL_WIDL_PROGRAM ${KL_WIDL} REQUIRED)

set(KL_WINE_IDL_DIR /usr/include/wine/wine/windows)
set(KL_STDOLE_DIR /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)
set(KL_IDL_OUT ${CMAKE_BINARY_DIR}/idl)
file(MAKE_DIRECTORY ${KL_IDL_OUT})

# kl_widl(<idl> <basename> [DEPENDS files...]): <basename>.h, .tlb and _i.c in KL_IDL_OUT.
function(kl_widl idl base)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  set(flags ${KL_WIDL_BITS} -I${KL_WINE_IDL_DIR} -I${CMAKE_SOURCE_DIR}/src/platform/idl
            -L${KL_STDOLE_DIR} -L${KL_IDL_OUT})
  add_custom_command(
    OUTPUT ${KL_IDL_OUT}/${base}.h ${KL_IDL_OUT}/${base}.tlb ${KL_IDL_OUT}/${base}_i.c
    COMMAND ${KL_WIDL_PROGRAM} ${flags} -h -o ${KL_IDL_OUT}/${base}.h ${idl}
    COMMAND ${KL_WIDL_PROGRAM} ${flags} -t -o ${KL_IDL_OUT}/${base}.tlb ${idl}
    COMMAND ${KL_WIDL_PROGRAM} ${flags} -u -o ${KL_IDL_OUT}/${base}_i.c ${idl}
    DEPENDS ${idl} ${ARG_DEPENDS}
    COMMENT "Generating ${base} from ${idl}"
    VERBATIM)
endfunction()
