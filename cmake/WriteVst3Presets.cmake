# Writes each kit of resources/kits/kits.txt as "Title.vstpreset" into OUTPUT_DIR,
# through mavik-render. Run in script mode:
#   cmake -DRENDER=... -DKITS_DIR=... -DOUTPUT_DIR=... -P WriteVst3Presets.cmake
file(REMOVE_RECURSE "${OUTPUT_DIR}")
file(MAKE_DIRECTORY "${OUTPUT_DIR}")
file(STRINGS "${KITS_DIR}/kits.txt" lines ENCODING UTF-8)
foreach(line IN LISTS lines)
  if(line MATCHES "^#" OR NOT line MATCHES "^([a-z0-9-]+)\t")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  # "deep-night" -> "Deep Night", as the editor's menu and LV2 hosts show it.
  string(REPLACE "-" ";" words "${name}")
  set(title "")
  foreach(word IN LISTS words)
    string(SUBSTRING "${word}" 0 1 first)
    string(SUBSTRING "${word}" 1 -1 rest)
    string(TOUPPER "${first}" first)
    string(APPEND title " ${first}${rest}")
  endforeach()
  string(STRIP "${title}" title)
  # A sanitized build's renderer runs here too; what it leaks at exit is not this step's concern.
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env ASAN_OPTIONS=detect_leaks=0 "${RENDER}" --kit "${name}" --seconds 0 --save-state "${OUTPUT_DIR}/${title}.vstpreset"
                  RESULT_VARIABLE result OUTPUT_QUIET)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "mavik-render could not write the preset of ${name}")
  endif()
endforeach()
file(TOUCH "${OUTPUT_DIR}/.written")
