# Writes { value, "GL_NAME" } rows for every "#define GL_NAME value" line of
# GLDefs.h, skipping bit masks and values below 0x100 (those are named by the
# kind of parameter, not by value).
file(STRINGS ${IN} lines REGEX "^#define GL_[A-Za-z0-9_]+ (0x[0-9A-Fa-f]+|[0-9]+)$")
set(out "// Generated from GLDefs.h.\n")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^#define (GL_[A-Za-z0-9_]+) (.*)$" "\\1;\\2" pair "${line}")
  list(GET pair 0 name)
  list(GET pair 1 value)
  if(name MATCHES "_BIT(_[A-Z]+)?$" OR name MATCHES "ATTRIB_BITS$")
    continue()
  endif()
  math(EXPR dec "${value}")
  if(dec LESS 256)
    continue()
  endif()
  string(APPEND out "{ ${value}u, \"${name}\" },\n")
endforeach()
file(WRITE ${OUT} "${out}")
