# g3_embed_resources(<target> <file>...)
# Holds files in the program: each file becomes a resource of the engine's registry, named from
# its file name with the extension joined by "_" (FMFolders.tfm -> "FMFolders_tfm",
# Logo.png -> "Logo_png"; names are looked up without regard to case). The generated source is
# added to <target> itself (an executable, or an OBJECT library) and defines
# `void g3::embedded::<target>()`, which registers the files; the program calls it at start
# (declared with G3_EMBEDDED_RESOURCES(<target>) of g3Resources.h). A changed file re-runs the
# configuration.
function(g3_embed_resources target)
  set(_out "${CMAKE_CURRENT_BINARY_DIR}/${target}_embedded_resources.cpp")
  set(_code "// Generated from the resource files of ${target}.\n#include <mutex>\n#include <string>\n#include \"g3Resources.h\"\nnamespace {\n")
  set(_calls "")
  set(_index 0)
  foreach(_file IN LISTS ARGN)
    get_filename_component(_abs "${_file}" ABSOLUTE)
    get_filename_component(_stem "${_abs}" NAME_WLE)
    get_filename_component(_ext "${_abs}" LAST_EXT)
    string(SUBSTRING "${_ext}" 1 -1 _ext)
    file(READ "${_abs}" _hex HEX)
    string(LENGTH "${_hex}" _hexlen)
    math(EXPR _size "${_hexlen} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" _bytes "${_hex}")
    string(APPEND _code "const char kData${_index}[] = \"${_bytes}\";\n")
    string(APPEND _calls "        g3::RegisterResource(\"${_stem}_${_ext}\", std::string(kData${_index}, ${_size}));\n")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_abs}")
    math(EXPR _index "${_index} + 1")
  endforeach()
  string(APPEND _code "}  // namespace\nG3_EMBEDDED_RESOURCES(${target})\nvoid g3::embedded::${target}() {\n    static std::once_flag once;\n    std::call_once(once, [] {\n${_calls}    });\n}\n")
  file(CONFIGURE OUTPUT "${_out}" CONTENT "${_code}" @ONLY)
  target_sources(${target} PRIVATE "${_out}")
  target_link_libraries(${target} PRIVATE e3admin::engine)
endfunction()
