# Rebuilds in several checkouts share one compiler cache when ccache is installed (and not
# switched off with CCACHE_DISABLE, as when timing a build from scratch). The choice is made at the
# first configure of a build folder and kept in its cache: the launcher is part of every compile
# command, so a later configure from a shell with or without CCACHE_DISABLE (scripts/demo after
# scripts/test, say) would otherwise recompile everything. To choose again, configure with
# -DCMAKE_CXX_COMPILER_LAUNCHER=... -DCMAKE_C_COMPILER_LAUNCHER=... (empty for none).
if(NOT DEFINED CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(ZV_CCACHE ccache)
  set(ZV_LAUNCHER "")
  if(ZV_CCACHE AND NOT DEFINED ENV{CCACHE_DISABLE})
    set(ZV_LAUNCHER "${ZV_CCACHE}")
  endif()
  set(CMAKE_C_COMPILER_LAUNCHER "${ZV_LAUNCHER}" CACHE STRING "Runs every C compile (ccache or nothing)")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${ZV_LAUNCHER}" CACHE STRING "Runs every C++ compile (ccache or nothing)")
endif()
