# Warnings for the project's own targets (not for third-party headers, which come in as SYSTEM).
add_library(lorvex_warnings INTERFACE)
target_compile_options(lorvex_warnings INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
                              -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Wformat=2
                              -Wno-format-nonliteral>
  $<$<BOOL:${LORVEX_WERROR}>:-Werror>)
target_compile_definitions(lorvex_warnings INTERFACE $<$<CONFIG:Debug>:_GLIBCXX_ASSERTIONS>)
# Stable, relative source paths in diagnostics (the debug log carries __FILE__).
target_compile_options(lorvex_warnings INTERFACE -fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=)
