set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bin")

# Relative paths let every checkout share one cache.
find_program(CCACHE ccache)
if(CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER env "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}" CCACHE_NOHASHDIR=1 "${CCACHE}")
endif()

# No fused multiply-add: a touch must land on the same point on every machine.
add_compile_options(-ffp-contract=off)

# Designated initialisers may leave members at their defaults.
set(MUREL_WARNINGS -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion -Wnon-virtual-dtor
                   -Wno-missing-field-initializers)
# A dropped Result is a dropped error, in every build, also where other warnings stay warnings.
list(APPEND MUREL_WARNINGS -Werror=unused-result)
if(CMAKE_CXX_COMPILER_ID STREQUAL GNU)
  # GCC 12 raises these falsely inside std::string, std::optional and std::variant.
  list(APPEND MUREL_WARNINGS -Wno-restrict -Wno-maybe-uninitialized)
endif()

if(MUREL_SANITIZERS)
  add_compile_options(-fsanitize=${MUREL_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
  add_link_options(-fsanitize=${MUREL_SANITIZERS})
endif()

if(WIN32)
  set(MUREL_SYSTEM windows)
  add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0A00)
  # Without futexes, GCC 12.2's own semaphore can miss its wake-up (GCC bug 106183). Each
  # std::stop_callback has one, so a thread that is asked to stop could hang for good.
  add_compile_definitions(_GLIBCXX_USE_POSIX_SEMAPHORE=1)
  add_compile_options(-Wa,-mbig-obj)
  add_link_options(-static -s)
else()
  set(MUREL_SYSTEM linux)
  find_program(MOLD mold)
  if(MOLD)
    add_link_options(-fuse-ld=mold)
  endif()
  add_link_options(-Wl,--as-needed)
endif()
