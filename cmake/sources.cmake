# The interpreter's sources without its entry (engine/main.cpp) and
# without a device layer, relative to the source root: the main project
# builds them with lnx or dos, the fuzzers with their own device layers.
set(MORVIK_SOURCES
  engine/state.cpp engine/utility.cpp engine/scan.cpp engine/stack.cpp
  engine/symbol.cpp engine/analyze.cpp engine/enter.cpp engine/outline.cpp
  engine/decoded/store.cpp engine/decoded/expression.cpp engine/decoded/params.cpp
  engine/decoded/shapes.cpp engine/decoded/check.cpp
  engine/decoded/read.cpp engine/decoded/statement.cpp
  mc/mc.cpp mc/custom.cpp mc/checkfile.cpp mc/debug.cpp mc/inspect.cpp mc/libcalls.cpp mc/showerr.cpp)
