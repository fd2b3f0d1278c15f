# JUCE's windows on Linux wake the message thread at the display's refresh rate
# (100 Hz where the display names none) for as long as they are open, whether or
# not anything is drawn: most of what an open, untouched editor costs. This copy of
# the window code lets a window's refresh timer rest once nothing is left to draw
# (and the window's back buffer has been let go, three seconds on), and wakes it
# at the next repaint. The module file is copied with it so that the copy is the
# one compiled; a JUCE whose file differs keeps its own (with a warning).

include(${CMAKE_CURRENT_LIST_DIR}/PatchedCopy.cmake)

set(MAVIK_WINDOW_DIR ${CMAKE_BINARY_DIR}/juce-overrides/juce_gui_basics)
set(gui ${JUCE_MODULES_DIR}/juce_gui_basics)

# Code holds ';', which CMake would split as a list: each change travels by name.
set(rest_old "        void repaint (Rectangle<int> area)\n        {\n            regionsNeedingRepaint.add (area * peer.currentScaleFactor);\n        }\n")
set(rest_new "${rest_old}\n        bool isAtRest() const\n        {\n            return regionsNeedingRepaint.isEmpty() && image.isNull()\n                && XWindowSystem::getInstance()->getNumPaintsPendingForWindow (peer.windowH) == 0;\n        }\n")
set(wake_old "            repainter->repaint (area.getIntersection (bounds.withZeroOrigin()));\n    }\n")
set(wake_new "            repainter->repaint (area.getIntersection (bounds.withZeroOrigin()));\n\n        if (! vBlankManager.isTimerRunning())\n            updateVBlankTimer();\n    }\n")
set(sleep_old "        if (repainter != nullptr)\n            repainter->dispatchDeferredRepaints();\n    }\n")
set(sleep_new "        if (repainter != nullptr)\n        {\n            repainter->dispatchDeferredRepaints();\n\n            if (vBlankListeners.isEmpty() && repainter->isAtRest())\n                vBlankManager.stopTimer();\n        }\n    }\n")
mavik_patched_copy(${gui}/native/juce_linux_Windowing.cpp ${MAVIK_WINDOW_DIR}/native/juce_linux_Windowing.cpp window_ok rest wake sleep)

if(window_ok)
  # The module file beside it: its own includes reach the module's files, the
  # window code the copy next to it.
  file(READ "${gui}/juce_gui_basics.cpp" module)
  string(REGEX REPLACE "#include \"([^\"]+)\"" "#include <juce_gui_basics/\\1>" module "${module}")
  string(REPLACE "#include <juce_gui_basics/native/juce_linux_Windowing.cpp>" "#include \"native/juce_linux_Windowing.cpp\"" module "${module}")
  file(WRITE "${MAVIK_WINDOW_DIR}/juce_gui_basics.cpp.in" "${module}")
  configure_file("${MAVIK_WINDOW_DIR}/juce_gui_basics.cpp.in" "${MAVIK_WINDOW_DIR}/juce_gui_basics.cpp" COPYONLY)
  get_target_property(gui_sources juce_gui_basics INTERFACE_SOURCES)
  list(TRANSFORM gui_sources REPLACE "^${gui}/juce_gui_basics.cpp$" "${MAVIK_WINDOW_DIR}/juce_gui_basics.cpp")
  set_target_properties(juce_gui_basics PROPERTIES INTERFACE_SOURCES "${gui_sources}")
endif()
