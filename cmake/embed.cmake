# murel_embed_file(TARGET FUNCTION FILE) gives TARGET a definition of
#
#   namespace murel { std::string_view FUNCTION(); }
#
# which answers the bytes of FILE (an absolute path; a custom command of the same folder may make it).
function(murel_embed_file target function file)
  if(WIN32)
    set(read_only_section ".rdata")
  else()
    set(read_only_section ".rodata")
  endif()
  set(source "${CMAKE_CURRENT_BINARY_DIR}/${function}.cpp")
  file(CONFIGURE OUTPUT "${source}" @ONLY CONTENT [[
#include <string_view>

asm(R"(
  .section @read_only_section@
  @function@_begin: .incbin "@file@"
  @function@_end:
  .text
)");
extern "C" const char @function@_begin[], @function@_end[];

namespace murel {
std::string_view @function@() { return {@function@_begin, @function@_end}; }
}
]])
  set_source_files_properties("${source}" PROPERTIES OBJECT_DEPENDS "${file}")
  target_sources(${target} PRIVATE "${source}")
endfunction()
