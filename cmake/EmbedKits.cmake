# Writes a C++ source holding the kit library: resources/kits/kits.txt names the
# kits in menu order, one a line as "name<TAB>description", and each kit is the
# saved state resources/kits/NAME.xml. Run in script mode:
#   cmake -DKITS_DIR=... -DOUTPUT=... -P EmbedKits.cmake
file(STRINGS "${KITS_DIR}/kits.txt" lines ENCODING UTF-8)
set(entries "")
foreach(line IN LISTS lines)
  if(line MATCHES "^#" OR line STREQUAL "")
    continue()
  endif()
  if(NOT line MATCHES "^([a-z0-9-]+)\t([^\"\\\\]+)$")
    message(FATAL_ERROR "kits.txt: expected 'name<TAB>description' with a lower-case name, got '${line}'")
  endif()
  set(name "${CMAKE_MATCH_1}")
  set(description "${CMAKE_MATCH_2}")
  file(READ "${KITS_DIR}/${name}.xml" state)
  if(state MATCHES "\\)mavikkit\"")
    message(FATAL_ERROR "${name}.xml holds the literal's closing delimiter")
  endif()
  string(APPEND entries "    { \"${name}\", \"${description}\",\n      R\"mavikkit(${state})mavikkit\" },\n")
endforeach()
file(WRITE "${OUTPUT}.tmp"
  "// Written by cmake/EmbedKits.cmake from resources/kits; do not edit.\n"
  "#include \"plugin/KitLibrary.h\"\n\n"
  "namespace mavik\n{\n"
  "const EmbeddedKit embeddedKits[] = {\n${entries}};\n"
  "const int numEmbeddedKits = (int) (sizeof (embeddedKits) / sizeof (embeddedKits[0]));\n"
  "} // namespace mavik\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
