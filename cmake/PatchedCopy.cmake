# Copies of JUCE files with a few lines changed, made at configure time.

# mavik_patched_copy(<source> <destination> <result variable> <change> ...)
# Each change names two variables, <change>_old and <change>_new (code holds ';',
# which CMake would split as a list, so the texts travel by name). Sets the result
# variable to TRUE when every old text was found and the copy written.
function(mavik_patched_copy source destination result)
  file(READ "${source}" content)
  set(patched "${content}")
  set(ok TRUE)
  foreach(change ${ARGN})
    set(old "${${change}_old}")
    set(new "${${change}_new}")
    string(FIND "${patched}" "${old}" at)
    if(at EQUAL -1)
      set(ok FALSE)
      message(WARNING "${source} is not the one expected (no \"${old}\"): JUCE's own is used")
      break()
    endif()
    string(REPLACE "${old}" "${new}" patched "${patched}")
  endforeach()
  if(ok)
    # A wrapper's includes of its neighbours become module includes, so that the
    # copy compiles where it is.
    string(REGEX REPLACE "#include \"\\.\\./utility/([^\"]+)\"" "#include <juce_audio_plugin_client/utility/\\1>" patched "${patched}")
    # Written only when it changes, so a reconfigure rebuilds nothing.
    file(WRITE "${destination}.in" "${patched}")
    configure_file("${destination}.in" "${destination}" COPYONLY)
  else()
    # A copy left from an earlier JUCE would still come first on the include path.
    file(REMOVE "${destination}" "${destination}.in")
  endif()
  set(${result} ${ok} PARENT_SCOPE)
endfunction()

