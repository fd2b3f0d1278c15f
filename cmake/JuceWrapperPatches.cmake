# The plug-in format wrappers are JUCE's, compiled from Debian's module sources. A few
# of their lines are where a host's data or a block's work meets the plug-in before
# the processor sees it; this makes copies of those files at configure time with
# those lines changed, and compiles the copies in place of the originals. Each
# change must find the exact text it replaces: a JUCE that differs keeps its own
# file (with a warning), so the build never breaks on a newer JUCE.

include(${CMAKE_CURRENT_LIST_DIR}/PatchedCopy.cmake)
set(MAVIK_WRAPPER_DIR ${CMAKE_BINARY_DIR}/juce-overrides)

# Swaps one of a wrapper target's sources (an interface library of JUCE's) for the copy.
function(mavik_use_copy interface_target original copy)
  get_target_property(sources ${interface_target} INTERFACE_SOURCES)
  list(TRANSFORM sources REPLACE "^${original}$" "${copy}")
  set_target_properties(${interface_target} PROPERTIES INTERFACE_SOURCES "${sources}")
endfunction()

set(client ${JUCE_MODULES_DIR}/juce_audio_plugin_client)
set(include_boundary_old "#pragma once\n")
set(include_boundary_new "#pragma once\n#include \"plugin/WrapperBoundary.h\"\n")

# Every wrapper: the per-block scan of the 2048 parameters' change flags reads each
# word before it exchanges it (256 locked exchanges made an idle block several times
# dearer); it reports the same changes. Included through the include path, so the
# copy placed first is the one compiled.
set(flag_scan_old "const auto prevFlags = flags[flagIndex].exchange (0, std::memory_order_acq_rel);")
set(flag_scan_new "if (flags[flagIndex].load (std::memory_order_relaxed) == 0)\n                continue;\n\n            ${flag_scan_old}")
mavik_patched_copy(${JUCE_MODULES_DIR}/juce_audio_processors/utilities/juce_FlagCache.h
  ${MAVIK_WRAPPER_DIR}/juce_audio_processors/utilities/juce_FlagCache.h flag_cache_ok flag_scan)

# Makes a copy of one format's wrapper (its module file and the file that one
# includes) with the given changes, and has the format's target compile the copy.
function(mavik_wrapper_copy format wrapper_file)
  mavik_patched_copy(${client}/${wrapper_file} ${MAVIK_WRAPPER_DIR}/client/${wrapper_file} ok ${ARGN})
  if(NOT ok)
    return()
  endif()
  set(module_file juce_audio_plugin_client_${format}.cpp)
  configure_file(${client}/${module_file} ${MAVIK_WRAPPER_DIR}/client/${module_file} COPYONLY)
  mavik_use_copy(juce_audio_plugin_client_${format} ${client}/${module_file} ${MAVIK_WRAPPER_DIR}/client/${module_file})
endfunction()

# VST3: a block's events enter in constant time each (JUCE inserts each one in
# order, which costs the square of their number in a crowded block).
set(vst3_in_order_old "    //==============================================================================\n    static void toMidiBuffer (MidiBuffer& result, Steinberg::Vst::IEventList& eventList)\n")
set(vst3_in_order_new "    //==============================================================================\n    static void toMidiBufferInOrder (MidiBuffer& result, Steinberg::Vst::IEventList& eventList)\n    {\n        int lastTime = result.getLastEventTime();\n\n        for (Steinberg::int32 i = 0, n = eventList.getEventCount(); i < n; ++i)\n        {\n            Steinberg::Vst::Event e;\n\n            if (eventList.getEvent (i, e) != Steinberg::kResultOk)\n                continue;\n\n            if (const auto message = toMidiMessage (e))\n                mavik::addHostMidiEvent (result, message->getRawData(), message->getRawDataSize(), e.sampleOffset, lastTime);\n        }\n    }\n\n    static void toMidiBuffer (MidiBuffer& result, Steinberg::Vst::IEventList& eventList)\n")
mavik_patched_copy(${JUCE_MODULES_DIR}/juce_audio_processors/format_types/juce_VST3Common.h
  ${MAVIK_WRAPPER_DIR}/juce_audio_processors/format_types/juce_VST3Common.h vst3_common_ok vst3_in_order include_boundary)
set(vst3_events_old "MidiEventList::toMidiBuffer (midiBuffer, *data.inputEvents);")
set(vst3_events_new "MidiEventList::toMidiBufferInOrder (midiBuffer, *data.inputEvents);")
if(vst3_common_ok)
  mavik_wrapper_copy(VST3 VST3/juce_VST3_Wrapper.cpp vst3_events)
endif()

# LV2: a session's state text is checked before it is decoded (a damaged size made
# the wrapper allocate gigabytes and abort the host), and a block's events enter in
# constant time each.
set(lv2_state_old "        MemoryBlock block;\n        block.fromBase64Encoding (text);\n")
set(lv2_state_new "        MemoryBlock block;\n        if (! mavik::decodeStateText (text, block))\n            return LV2_STATE_ERR_UNKNOWN;\n")
set(lv2_events_old "        ports.forEachInputEvent ([&] (const LV2_Atom_Event* event)")
set(lv2_events_new "        int lastMidiTime = 0;\n${lv2_events_old}")
set(lv2_event_old "                midi.addEvent (event + 1, static_cast<int> (event->body.size), static_cast<int> (event->time.frames));")
set(lv2_event_new "                mavik::addHostMidiEvent (midi, event + 1, static_cast<int> (event->body.size), static_cast<int> (event->time.frames), lastMidiTime);")
set(lv2_include_old "#include <fstream>\n")
set(lv2_include_new "#include <fstream>\n#include \"plugin/WrapperBoundary.h\"\n")
# LV2: a host's patch:Get is answered. The wrapper reports a parameter only when it
# changes, so a host asking for the values (to show them, or to start recording
# from them) heard nothing: the asked parameter, or every one, goes out as patch:Set
# on the next block (the output port holds all of them at once).
set(lv2_report_old "    struct Options\n    {\n        bool parameterValue, gestureBegin, gestureEnd;\n    };\n")
set(lv2_report_new "    void reportValue (LV2_URID urid) noexcept\n    {\n        const auto it = uridToIndexMap.find (urid);\n\n        if (it != uridToIndexMap.end())\n            report (it->second);\n    }\n\n    void reportAll() noexcept\n    {\n        for (size_t i = 0; i < indexToUridMap.size(); ++i)\n            report (i);\n    }\n\n    void report (size_t index) noexcept\n    {\n        if (auto* param = legacyParameters.getParamForIndex ((int) index))\n            stateCache.setValueAndBits (index, param->getValue(), newClientValue);\n    }\n\n${lv2_report_old}")
set(lv2_get_old "            patchSetHelper.processPatchSet (event, Callback { *this });\n")
set(lv2_get_new "${lv2_get_old}            answerPatchGet (event);\n")
set(lv2_get_urids_old "    std::atomic<bool> shouldSendStateChange { false };\n")
set(lv2_get_urids_new "${lv2_get_urids_old}    const LV2_URID mavikAtomObject = map (LV2_ATOM__Object), mavikAtomBlank = map (LV2_ATOM__Blank),\n                   mavikAtomUrid = map (LV2_ATOM__URID), mavikPatchGet = map (LV2_PATCH__Get),\n                   mavikPatchProperty = map (LV2_PATCH__property);\n\n    void answerPatchGet (const LV2_Atom_Event* event) noexcept\n    {\n        if (event->body.type != mavikAtomObject && event->body.type != mavikAtomBlank)\n            return;\n\n        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);\n\n        if (object->body.otype != mavikPatchGet)\n            return;\n\n        const LV2_Atom* property = nullptr;\n        LV2_Atom_Object_Query query[] { { mavikPatchProperty, &property }, LV2_ATOM_OBJECT_QUERY_END };\n        lv2_atom_object_query (object, query);\n\n        if (property == nullptr)\n            parameters.reportAll();\n        else if (property->type == mavikAtomUrid && property->size >= sizeof (LV2_URID))\n            parameters.reportValue (reinterpret_cast<const LV2_Atom_URID*> (property)->body);\n    }\n")
# LV2: the host names its rate when it instantiates, so the kit starts building
# then, on a thread of its own, while the wrapper maps its parameters' URIs (a host
# call each, 2048 of them); the wrapper's prepare then waits for what is left.
set(lv2_first_build_old "        : mapFeature (mapFeatureIn),\n          playHead (mapFeature, sampleRate)\n")
set(lv2_first_build_new "        : processor (mavik::beginBuildingAt (createProcessorInstance(), sampleRate)),\n          mapFeature (mapFeatureIn),\n          playHead (mapFeature, sampleRate)\n")
# LV2: a block renders straight into the host's output buffers where it can (see
# mavik::OutputsInPlace), not into the wrapper's own and then copied out channel by
# channel: with 32 outputs the copy was a fixed cost of every block.
set(lv2_in_place_member_old "    MidiBuffer midi;\n    AudioBuffer<float> audio;\n")
set(lv2_in_place_member_new "${lv2_in_place_member_old}    mavik::OutputsInPlace outputsInPlace;\n")
set(lv2_in_place_prepare_old "        audio.setSize (numChannels, maxBlockSize);\n        audio.clear();\n")
set(lv2_in_place_prepare_new "${lv2_in_place_prepare_old}        outputsInPlace.prepare (numChannels);\n")
set(lv2_in_place_flag_old "        {\n            const ScopedLock lock { processor->getCallbackLock() };\n")
set(lv2_in_place_flag_new "        bool renderedInPlace = false;\n\n${lv2_in_place_flag_old}")
set(lv2_in_place_render_old "                else if (isEnabled)\n                {\n                    processor->processBlock (audio, midi);\n                }\n")
set(lv2_in_place_render_new "                else if (isEnabled)\n                {\n                    renderedInPlace = outputsInPlace.pointAt (audio, processor->getTotalNumInputChannels(),\n                                                              [this] (int i) { return ports.getBufferForAudioOutput (i); });\n                    processor->processBlock (audio, midi);\n                    outputsInPlace.pointBack (audio);\n                }\n")
set(lv2_in_place_copy_old "        for (auto i = 0, end = processor->getTotalNumOutputChannels(); i < end; ++i)\n        {\n            const auto src = audio.getReadPointer (i);")
set(lv2_in_place_copy_new "        for (auto i = 0, end = renderedInPlace ? 0 : processor->getTotalNumOutputChannels(); i < end; ++i)\n        {\n            const auto src = audio.getReadPointer (i);")
# LV2: what changed for the host is looked for in one flag per block before the
# 2048 parameters' bits (see mavik::ParameterChangeFlags).
set(lv2_change_flags_old "    FlaggedFloatCache<3> stateCache { (size_t) legacyParameters.getNumParameters() };")
set(lv2_change_flags_new "    mavik::ParameterChangeFlags stateCache { (size_t) legacyParameters.getNumParameters() };")
mavik_wrapper_copy(LV2 LV2/juce_LV2_Client.cpp lv2_state lv2_events lv2_event lv2_include lv2_report lv2_get lv2_get_urids lv2_first_build
  lv2_in_place_member lv2_in_place_prepare lv2_in_place_flag lv2_in_place_render lv2_in_place_copy lv2_change_flags)

# Standalone: the state it keeps in its settings file is checked the same way.
set(standalone_state_old "if (data.fromBase64Encoding (settings->getValue (\"filterState\")) && data.getSize() > 0)")
set(standalone_state_new "if (mavik::decodeStateText (settings->getValue (\"filterState\"), data) && data.getSize() > 0)")
mavik_patched_copy(${client}/Standalone/juce_StandaloneFilterWindow.h
  ${MAVIK_WRAPPER_DIR}/client/Standalone/juce_StandaloneFilterWindow.h standalone_window_ok standalone_state include_boundary)
if(standalone_window_ok)
  # Its app file includes the window header beside it, which is now the copy.
  mavik_wrapper_copy(Standalone Standalone/juce_StandaloneFilterApp.cpp)
endif()

# LV2 and VST3 on Linux: the message thread JUCE runs for a plug-in looked for
# messages and slept a millisecond, a thousand times a second for as long as the
# plug-in lived, doing nothing. Now it looks every millisecond only while messages
# come close together (an open editor's timers), and every 10 ms otherwise; so a
# message that ends a quiet spell waits 10 ms at most. Asked to stop, it stops at
# once (stopping the thread wakes its wait).
set(message_thread_idle_old "        while (! threadShouldExit())\n        {\n            if (! dispatchNextMessageOnSystemQueue (true))\n                Thread::sleep (1);\n        }\n")
set(message_thread_idle_new "        // Milliseconds since the last message, and between the last two (both capped).\n        for (int quiet = 1000, gap = 1000; ! threadShouldExit();)\n        {\n            if (dispatchNextMessageOnSystemQueue (true))\n            {\n                gap = quiet;\n                quiet = 0;\n                continue;\n            }\n\n            const int step = gap <= 20 && quiet < 20 ? 1 : 10;\n            wait (step);\n            quiet = jmin (quiet + step, 1000);\n        }\n")
mavik_patched_copy(${client}/utility/juce_LinuxMessageThread.h
  ${MAVIK_WRAPPER_DIR}/juce_audio_plugin_client/utility/juce_LinuxMessageThread.h message_thread_ok message_thread_idle)

# The copies found through the include path come first for the wrappers.
foreach(format VST3 LV2 Standalone)
  target_include_directories(VemoMavik2_${format} BEFORE PRIVATE ${MAVIK_WRAPPER_DIR})
endforeach()
